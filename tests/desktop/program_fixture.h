#pragma once
// A program folder for the desktop tests, laid out from the built one in a short throwaway
// folder, and a run of the real vesperline in it on a test desktop.

#include "desktop_session.h"
#include "gpg_test_home.h"

#include <QMap>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace vl::test {

struct FolderSetup
{
    // With the test keys, a trusted key, an identity and a news server, the start-up goes all
    // the way to the connection; otherwise it stops at the missing trusted key with a box.
    bool completeStart = false;
    std::uint16_t newsPort = 0;
    bool throwKeyId = true;
    bool sessionPassphrase = false;
    std::optional<QPoint> position; // stored "Form1_Left" / "Form1_Top"
};

inline constexpr char kSecretSubject[] = "desktop secret";
inline constexpr char kNewsGroup[] = "alt.anonymous.messages";

class ProgramFolder
{
public:
    explicit ProgramFolder(const FolderSetup& setup);

    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    // Ends in "/".
    const QString& path() const { return home_.programFolder(); }
    // A value of vesperline.ini's section, as stored now.
    std::optional<QString> iniValue(const QString& key) const;
    QString logText() const;
    // Whether a gpg-agent serves the folder's GnuPG home now.
    bool agentRunning() const;
    const GpgTestHome& gpgHome() const { return home_; }

private:
    bool copyProgramFiles();
    bool writeFile(const QString& relative, const QByteArray& bytes);

    GpgTestHome home_;
    QString error_;
};

// One run of vesperline in the folder, on the desktop.
class VesperlineRun
{
public:
    VesperlineRun(const DesktopSession& desktop, const ProgramFolder& folder);
    // In any program folder (ending in "/"), with these variables added to the environment.
    VesperlineRun(const DesktopSession& desktop, const QString& folder,
                  const QProcessEnvironment& extra = {});
    ~VesperlineRun();

    bool started() const { return mainWindow_.size() > 0; }
    qint64 pid() const { return process_.processId(); }
    // The main window's X id, once it is viewable.
    const QString& mainWindow() const { return mainWindow_; }
    // The program's other top-level windows that are viewable now (the boxes, the tray icon).
    QStringList otherViewableWindows() const;

    // SIGTERM, then waits for the end: false when the program did not end.
    bool terminateAndWait();
    bool waitForEnd(std::chrono::milliseconds timeout);
    int exitCode() const { return process_.exitCode(); }
    bool running() const { return process_.state() == QProcess::Running; }
    // What the program wrote to its standard output and error.
    QString output() const;

private:
    const DesktopSession& desktop_;
    QProcess process_;
    QString mainWindow_;
    QString outputFile_;
};

} // namespace vl::test
