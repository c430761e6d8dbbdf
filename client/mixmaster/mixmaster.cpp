#include "mixmaster/mixmaster.h"

#include "mixmaster/work_area_lines.h"
#include "process/scrub.h"
#include "save_file.h"
#include "startup/program_folder.h"

#include <QFile>
#include <QFileInfo>

namespace vl {

QString mixFolder()
{
    return programFolder() + QStringLiteral("Mixmaster/");
}
QString mixProgram()
{
    return mixFolder() + QStringLiteral("mix");
}
QString fetcherProgram()
{
    return mixFolder() + QStringLiteral("pingrove");
}
QString mixCfgPath()
{
    return mixFolder() + QStringLiteral("mix.cfg");
}
QString mailoutPath()
{
    return mixFolder() + QStringLiteral("mailout.txt");
}
QString sendmailProgram()
{
    return mixFolder() + QStringLiteral("sendmail/sendmail");
}
QString sendmailIniPath()
{
    return mixFolder() + QStringLiteral("sendmail/sendmail.ini");
}
QString sendmailDebugLogPath()
{
    return mixFolder() + QStringLiteral("sendmail/debug.log");
}

std::optional<QByteArray> rewriteSendmailLine(const QByteArray& mixCfg, const QString& sendmailPath)
{
    qsizetype start = 0;
    while (start < mixCfg.size()) {
        // A last line without '\n' ends at the size of the data; start then moves past it and the
        // loop stops.
        qsizetype end = mixCfg.indexOf('\n', start);
        if (end < 0)
            end = mixCfg.size();
        // A '\r' is left out of the line, so the tail copied after the new path begins with the
        // file's own line end.
        qsizetype contentEnd = end;
        if (contentEnd > start && mixCfg.at(contentEnd - 1) == '\r')
            --contentEnd;
        const QByteArray line = mixCfg.mid(start, contentEnd - start);
        // The cut to eight characters comes before the trim, so " sendmail" gives " sendmai" and
        // does not match, while "Sendmail" with text directly after it does.
        if (line.left(8).toLower().trimmed() == "sendmail") {
            QByteArray result = mixCfg.left(start);
            result += "SENDMAIL " + QFile::encodeName(sendmailPath);
            result += mixCfg.mid(contentEnd);
            return result;
        }
        start = end + 1;
    }
    return std::nullopt;
}

bool FixMixCfgSendmail(QString* error)
{
    QFile in(mixCfgPath());
    if (!in.open(QIODevice::ReadOnly))
        return true;
    const QByteArray old = in.readAll();
    in.close();
    const std::optional<QByteArray> fixed = rewriteSendmailLine(old, sendmailProgram());
    // Once the path is right the bytes come out equal, so repeated calls do not write the file
    // again.
    if (!fixed || *fixed == old)
        return true;
    const SaveResult saved = saveFile(mixCfgPath(), *fixed);
    if (!saved && error)
        *error = saved.error;
    return saved.ok;
}

bool saveMailout(const QStringList& lines, QString* error)
{
    return writeWorkingFile(mailoutPath(), fileBytes(lines), error);
}

ProcessRequest mixSendRequest()
{
    ProcessRequest request;
    request.program = mixProgram();
    request.arguments = {QStringLiteral("mailout.txt"), QStringLiteral("--send"),
                         QStringLiteral("--mail")};
    request.workingFolder = mixFolder();
    request.output = OutputMode::Capture;
    return request;
}

QString mixNotStartedText()
{
    const QString program = mixProgram();
    const QFileInfo file(program);
    if (!file.exists())
        return QStringLiteral("Mixmaster not found: ") + program +
               QStringLiteral(" is missing.  Install Mixmaster there (Mixmaster/mix in the "
                              "program folder).");
    if (!file.isFile() || !file.isExecutable())
        return QStringLiteral("Mixmaster cannot be run: ") + program +
               QStringLiteral(" is not an executable program.");
    return couldNotExecuteText() + QLatin1Char(' ') + program;
}

bool containsMixFailurePhrase(const QString& workAreaText)
{
    // The text is lowered but the phrases are not, so a phrase added to the list must be in lower
    // case. They match inside words too: "errors" counts.
    const QString text = workAreaText.toLower();
    for (const char* phrase :
         {"error", "exception", "the system cannot find the path specified", "host not found"}) {
        if (text.contains(QLatin1String(phrase)))
            return true;
    }
    return false;
}

MixSendOutcome classifyMixSend(const ProcessResult& run, const QString& workAreaText)
{
    // The order decides. A run that did not start is told apart first, as the reason shown for it
    // may itself hold "error". A failure phrase then outranks the exit code, so a clean exit with
    // "error" in the text is still ReportedError.
    if (!run.started())
        return MixSendOutcome::CouldNotStart;
    if (containsMixFailurePhrase(workAreaText))
        return MixSendOutcome::ReportedError;
    if (!run.exitedCleanly())
        return MixSendOutcome::Failed;
    return MixSendOutcome::Sent;
}

QStringList selectSendmailLogLines(const QString& logText)
{
    static const char* const markers[] = {"** Connecting", "** Connected.", "** Disconnecting",
                                          "** Disconnected."};
    QString collected;
    for (QString line : logText.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        bool marked = false;
        for (const char* marker : markers)
            marked = marked || line.contains(QLatin1String(marker));
        const int copies = (marked ? 1 : 0) + (line.contains(QLatin1String("<< ")) ? 1 : 0);
        // A marked line that also holds "<< " has 1 + 1 = 2 copies. A line of 21 characters or
        // fewer adds only a line break, which the split below drops.
        for (int i = 0; i < copies; ++i)
            collected += line.mid(21, 1000) + QLatin1Char('\n');
    }
    // Replaced before the split, so the parts around an "<EOL>" become lines of their own.
    collected.replace(QLatin1String("<EOL>"), QLatin1String("\n"));
    QStringList lines = collected.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines.at(i - 1) == QLatin1String("Disconnected.") &&
            lines.at(i) == QLatin1String("Disconnected."))
            lines[i].clear();
    }
    return lines;
}

void cleanUpMixSend(SenderLog log)
{
    ScrubAndDelete(mailoutPath());
    if (log == SenderLog::Scrub)
        ScrubFile(sendmailDebugLogPath());
}

} // namespace vl
