#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

namespace vl::test {

// Python's http.server serving a folder on 127.0.0.1, on a port of the system's choosing; ended
// with the object.
class FolderWebServer
{
public:
    FolderWebServer() = default;
    FolderWebServer(const FolderWebServer&) = delete;
    FolderWebServer& operator=(const FolderWebServer&) = delete;
    ~FolderWebServer() { stop(); }

    // Starts python over the folder; the port it serves on, 0 when it did not come up.
    int start(const QString& python, const QString& folder)
    {
        process_.setProgram(python);
        process_.setArguments({QStringLiteral("-u"), QStringLiteral("-m"),
                               QStringLiteral("http.server"), QStringLiteral("0"),
                               QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                               QStringLiteral("--directory"), folder});
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start();
        if (!process_.waitForStarted(10000))
            return 0;
        static const QRegularExpression serving(QStringLiteral("port (\\d+)"));
        QByteArray seen;
        while (process_.waitForReadyRead(10000)) {
            seen += process_.readAll();
            const QRegularExpressionMatch m = serving.match(QString::fromLatin1(seen));
            if (m.hasMatch())
                return m.captured(1).toInt();
        }
        return 0;
    }

    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        process_.waitForFinished(5000);
    }

private:
    QProcess process_;
};

} // namespace vl::test
