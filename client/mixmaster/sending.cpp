#include "mixmaster/sending.h"

#include "gpg/work_area_files.h"
#include "mixmaster/mixmaster.h"
#include "mixmaster/work_area_lines.h"
#include "process/scrub.h"
#include "startup/param_file.h"
#include "startup/program_folder.h"
#include "termination.h"
#include "text_decoding.h"

#include <QFile>
#include <QScopeGuard>

namespace vl {
namespace {

constexpr qsizetype kHostMax = 10000;
constexpr char kArmourLine[] = "-----BEGIN PGP MESSAGE-----";

const QString kOk = QStringLiteral("OK");
const QString kTerminate = QStringLiteral("Terminate");
const QString kChangeBeforeOk = QStringLiteral("(Change before clicking 'OK' to send.)");

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString timeStamp(const QDateTime& time)
{
    return time.toString(QStringLiteral("M/d/yyyy HH:mm:ss"));
}

bool holdsAny(const QString& text, std::initializer_list<const char*> parts)
{
    for (const char* part : parts) {
        if (text.contains(QLatin1String(part)))
            return true;
    }
    return false;
}

void show(SendView& view, const QStringList& lines)
{
    view.setWorkAreaText(workAreaText(lines));
}

// Step 9: the echo test, repeated while the user asks for it. False when the user gave up.
bool mailServerAnswers(SendView& view, QStringList& lines)
{
    for (;;) {
        // Started afresh in each round, so a repeated test does not pile up old results. After a
        // success MixSend goes on adding to the same lines.
        lines = {QStringLiteral("Pinging sendmail server for availability...")};
        show(view, lines);
        // PingSmtpServer fills this in, so the question below can name the host and port from the
        // settings.
        EchoTarget target;
        addLines(lines, PingSmtpServer(view, target));
        lines << QString() << QString();
        // The phrase comes from echoResultLine's text for a reply. Changing it in one place only
        // would make every test count as failed.
        if (workAreaText(lines).contains(QLatin1String("Response from host"))) {
            show(view, lines);
            return true;
        }
        lines << QStringLiteral("Sendmail server connection problem.");
        show(view, lines);
        if (!view.ask(QStringLiteral("C>Connection to sendmail server problem [\n") + target.host +
                          QLatin1Char(':') + QString::number(target.port) +
                          QStringLiteral("].\nWait a few seconds and click OK to try again."),
                      {}, {})) {
            view.notice(QStringLiteral("You can right click on the message window and select "
                                       "'Return origional message' to return your unencrypted "
                                       "message."));
            return false;
        }
    }
}

} // namespace

QString sendHeadersPath()
{
    return programFolder() + QStringLiteral("System/SendHeaders.txt");
}

QStringList usableSendHeaders(const QByteArray& contents)
{
    QStringList lines = fileLines(contents);
    lines.removeIf([](const QString& line) {
        return line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
               line.startsWith(QLatin1Char('#'));
    });
    const QString text = lines.join(QLatin1Char('\n'));
    for (const char* needed : {"To:", "Chain:", "Subject:"}) {
        if (!text.contains(QLatin1String(needed)))
            return {};
    }
    for (const QString& line : lines) {
        const QString trimmed = trimControl(line);
        for (const char* bare : {"To:", "Chain:", "Subject:"}) {
            if (trimmed == QLatin1String(bare))
                return {};
        }
    }
    return lines;
}

QStringList composeMixMessage(const QStringList& headers, const QStringList& message)
{
    QStringList lines;
    lines.reserve(headers.size() + message.size());
    // A run of empty lines keeps its first.
    for (const QStringList* part : {&headers, &message}) {
        for (const QString& line : *part) {
            QString trimmed = trimControl(line);
            if (!trimmed.isEmpty() || lines.isEmpty() || !lines.constLast().isEmpty())
                lines.append(std::move(trimmed));
        }
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines.at(i).contains(QLatin1String(kArmourLine)) && !lines.at(i - 1).isEmpty()) {
            lines.insert(i, QString());
            break;
        }
    }
    return lines;
}

bool topLineIsHeader(const QStringList& lines)
{
    // value(0) is an empty string for an empty list, so an empty work area has no header on top.
    return holdsAny(lines.value(0), {"To: ", "From: ", "Chain: ", "Subject: "});
}

SendmailIniValues readSendmailIni(const QByteArray& contents)
{
    SendmailIniValues values;
    for (const QString& line : fileLines(contents)) {
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('[')))
            continue;
        // For "smtp_port = 25" the text after the first '=' is read as 25. Without any '=' the
        // index is -1 + 1 = 0 and the whole line is taken, but then neither test below can match.
        const QString value = trimControl(line.mid(line.indexOf(QLatin1Char('=')) + 1));
        if (holdsAny(line, {"smtp_server=", "smtp_server ="}))
            values.target.host = value.left(kHostMax);
        if (holdsAny(line, {"smtp_port=", "smtp_port ="})) {
            bool number = false;
            const int port = value.toInt(&number, 10);
            // Text that is no number, or one outside 0 to 65535 such as 70000, leaves the port as
            // it was. It is only counted, because this function has no view; PingSmtpServer gives
            // one notice for each.
            if (number && port >= 0 && port <= 0xffff)
                values.target.port = port;
            else
                ++values.invalidPorts;
        }
    }
    return values;
}

QString echoResultLine(const EchoResult& result)
{
    switch (result.kind) {
    case EchoReplyKind::Reply:
        return QStringLiteral("Response from host %1 in %2 millisec.")
            .arg(result.replyFrom)
            .arg(result.roundTripMs);
    case EchoReplyKind::Error:
        return QStringLiteral("Unknown error.");
    case EchoReplyKind::TimedOut:
        return QStringLiteral("Timed out.");
    case EchoReplyKind::Unreachable:
        return QStringLiteral("Host %1 reports destination network unreachable.")
            .arg(result.replyFrom);
    // An empty text lacks the phrase that mailServerAnswers looks for, so this kind counts as no
    // answer.
    case EchoReplyKind::Other:
        break;
    }
    return {};
}

QString PingSmtpServer(SendView& view, EchoTarget& target)
{
    // Reset first, so without a readable settings file the echo goes to the default target. The
    // port has no part in the echo; it is only handed back to the caller.
    target = {};
    QFile ini(sendmailIniPath());
    if (ini.open(QIODevice::ReadOnly)) {
        const SendmailIniValues values = readSendmailIni(ini.readAll());
        target = values.target;
        for (int i = 0; i < values.invalidPorts; ++i)
            view.notice(QStringLiteral("C*Invalid 'smtp_port=' in sendmail.ini file."));
    }
    return echoResultLine(view.icmpEcho().echo(target.host, kEchoTimeoutMs));
}

bool ShowSendmailLog(SendView& view)
{
    QFile log(sendmailDebugLogPath());
    if (!log.open(QIODevice::ReadOnly))
        return true;
    // Latin-1 has a character for every byte value, so no byte in the log can fail to decode.
    const QStringList selected = selectSendmailLogLines(QString::fromLatin1(log.readAll()));
    if (!selected.isEmpty())
        view.setWorkAreaText(workAreaText(workAreaLines(view.workAreaText()) + selected));
    return true;
}

void MixSend(SendView& view, bool mailVerifyOn)
{
    // Whatever way the send ends, the mail sender's account of it does not stay behind.
    const auto scrubSenderLog = qScopeGuard([] { ScrubFile(sendmailDebugLogPath()); });

    const QString text = view.workAreaText();
    if (text.isEmpty()) {
        view.notice(QStringLiteral("C*No data in window to Send."));
        return;
    }
    if (!firstLineHoldsPgpMessage(text)) {
        view.notice(QStringLiteral("C*No 'Minted' PGP message in window to Send."));
        return;
    }
    if (!view.ask(QStringLiteral("C>Do you want to send the message with Mixmaster?"),
                  QStringLiteral("Send"), QStringLiteral("Cancel")))
        return;
    const QStringList headers = usableSendHeaders(readFile(sendHeadersPath()));
    if (headers.isEmpty()) {
        view.notice(QStringLiteral("Insufficient headers in SendHeaders.txt file (Must have "
                                   "'To:', 'Chain:', and 'Subject:')."));
        return;
    }
    show(view, composeMixMessage(headers, workAreaLines(text)));
    view.caretToStart();
    if (!view.askWhileEditing(QStringLiteral("Are the Mixmaster headers OK?\n") + kChangeBeforeOk,
                              kOk, kTerminate))
        return;

    for (;;) {
        while (!topLineIsHeader(workAreaLines(view.workAreaText()))) {
            if (!view.askWhileEditing(
                    QStringLiteral("Top line must be 'To:', 'From:', 'Chain:', or 'Subject:'\n") +
                        kChangeBeforeOk,
                    kOk, kTerminate))
                return;
        }
        QString error;
        if (!saveMailout(workAreaLines(view.workAreaText()), &error)) {
            view.notice(QStringLiteral("Cannot write ") + mailoutPath() + QStringLiteral(": ") +
                        error);
            return;
        }

        QStringList lines;
        if (mailVerifyOn && !mailServerAnswers(view, lines))
            return;
        // Asked to end meanwhile (the echo alone may take seconds): no send is started that the
        // end would cut off half-way.
        if (terminationRequested())
            return;
        lines << QStringLiteral("Mixmaster preparing to send - stand by...");
        show(view, lines);
        const ProcessResult run = GetDosOutput(mixSendRequest());
        addLines(lines, run.started() ? run.output : mixNotStartedText());
        show(view, lines);

        if (classifyMixSend(run, workAreaText(lines)) == MixSendOutcome::Sent) {
            ShowSendmailLog(view);
            QStringList done = workAreaLines(view.workAreaText());
            done << QString() << QStringLiteral("Message sent ") + timeStamp(view.now());
            show(view, done);
            cleanUpMixSend(SenderLog::Scrub);
            return;
        }

        lines << QStringLiteral("Error - message not sent ") + timeStamp(view.now());
        addLines(lines, QStringLiteral("\n") + utf8OrLatin1(readFile(mailoutPath())));
        show(view, lines);
        view.caretToStart();
        if (!view.ask(
                QStringLiteral("Do you want to fix and send the message with Mixmaster again?"),
                QStringLiteral("Yes"), QStringLiteral("No"))) {
            cleanUpMixSend(SenderLog::Scrub);
            return;
        }
        if (!view.askWhileEditing(
                QStringLiteral("Delete diagnostic messages and fix error before clicking 'Yes' to "
                               "send."),
                kOk, kTerminate))
            return;
    }
}

} // namespace vl
