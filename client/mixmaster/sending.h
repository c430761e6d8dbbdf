#pragma once

#include "icmp_echo.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace vl {

// What the send needs of the main window: the work area, the two boxes and the echo.
class SendView
{
public:
    virtual ~SendView() = default;

    virtual QString workAreaText() const = 0;
    // Replaces the work area's text and paints it at once, so that a status line shows during
    // the blocking step that follows.
    virtual void setWorkAreaText(const QString& text) = 0;
    virtual void caretToStart() = 0;

    // The modal box: a notice (kind 1); a question (kind 2) with these captions (empty: the
    // box's own), true for the first button.
    virtual void notice(const QString& text) = 0;
    virtual bool ask(const QString& text, const QString& first, const QString& second) = 0;
    // The non-modal box, kind 2, while the user edits the work area; true for the first button.
    virtual bool askWhileEditing(const QString& text, const QString& first,
                                 const QString& second) = 0;

    virtual IcmpEcho& icmpEcho() = 0;
    virtual QDateTime now() const = 0;
};

// P + "System/SendHeaders.txt": the remailer header lines put above the minted message.
QString sendHeadersPath();

// The header lines without comments (lines that are empty or begin with ";" or "#"); empty
// when they lack "To:", "Chain:" or "Subject:" or one of those stands on a line without a value.
QStringList usableSendHeaders(const QByteArray& contents);

// The message as Mixmaster gets it: every line trimmed, runs of empty lines made one, and an
// empty line before the first armour line that has none above it.
QStringList composeMixMessage(const QStringList& headers, const QStringList& message);

// Whether the first line is a Mixmaster header line ("To: ", "From: ", "Chain: ", "Subject: ").
bool topLineIsHeader(const QStringList& lines);

// The mail server the echo goes to, from sendmail.ini.
struct EchoTarget
{
    QString host;
    int port = 0; // a 16-bit number, only ever shown
};
struct SendmailIniValues
{
    EchoTarget target;
    int invalidPorts = 0; // "smtp_port=" lines whose value is no port number
};
// Lines that are empty or begin with ";" or "[" are passed over; a line holding "smtp_server="
// or "smtp_server =" sets the host, one holding "smtp_port=" or "smtp_port =" the port, each
// from the text after the line's first "=", trimmed; a later line overrides an earlier one.
SendmailIniValues readSendmailIni(const QByteArray& contents);

// The result line of one echo.
QString echoResultLine(const EchoResult& result);

// Sends one echo to the mail server named in sendmail.ini (no file: no host, port 0) and
// returns its result line; target tells where it went.
QString PingSmtpServer(SendView& view, EchoTarget& target);

// Appends the mail sender's log lines (see selectSendmailLogLines) to the work area, when the
// log exists. True.
bool ShowSendmailLog(SendView& view);

// Sends the minted message in the work area through Mixmaster: the remailer headers above it,
// the user's check of them, the echo test with mailVerifyOn, the run and its outcome, the
// fix-and-resend loop and the clean-up. The mail sender's log is scrubbed on every way out.
void MixSend(SendView& view, bool mailVerifyOn);

inline constexpr int kEchoTimeoutMs = 5000;

} // namespace vl
