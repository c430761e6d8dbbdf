#pragma once

#include "process/process_runner.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace vl {

// Mixmaster's files and programs in the program folder P.
QString mixFolder();            // P + "Mixmaster/": the working folder of every mix run
QString mixProgram();           // P + "Mixmaster/mix"
QString fetcherProgram();       // P + "Mixmaster/pingrove": the statistics fetcher
QString mixCfgPath();           // P + "Mixmaster/mix.cfg"
QString mailoutPath();          // P + "Mixmaster/mailout.txt": the outgoing message
QString sendmailProgram();      // P + "Mixmaster/sendmail/sendmail": mix's mail sender
QString sendmailIniPath();      // P + "Mixmaster/sendmail/sendmail.ini"
QString sendmailDebugLogPath(); // P + "Mixmaster/sendmail/debug.log"

// The first line whose first eight characters, lower-cased and trimmed, are "sendmail" becomes
// "SENDMAIL " + the mail sender's path; every other byte, line ends included, stays. No such
// line: no value.
std::optional<QByteArray> rewriteSendmailLine(const QByteArray& mixCfg,
                                              const QString& sendmailPath);
// Points mix.cfg at the mail sender in this program folder, saving the file atomically; a file
// without such a line, or a missing one, is left unchanged. False with *error on a failed save.
bool FixMixCfgSendmail(QString* error = nullptr);

// Writes the lines of the outgoing message to mailout.txt, each followed by CR LF. In place: it
// is a working file, scrubbed after the send. False with *error, the system's reason.
bool saveMailout(const QStringList& lines, QString* error);

// "mix mailout.txt --send --mail" in P + "Mixmaster/", for the capturing way (GetDosOutput).
// No "mix.bat" is written for it: such a file was only ever there to be run.
ProcessRequest mixSendRequest();

// What the work area shows when mix could not be started: that it is missing, or cannot be run,
// naming the program file.
QString mixNotStartedText();

enum class MixSendOutcome
{
    Sent,
    ReportedError, // a failure phrase in the work area
    CouldNotStart, // mix could not be started
    Failed,        // mix crashed or exited with a non-zero code
};
// The work-area text, lower-cased, holding "error", "exception", "the system cannot find the
// path specified" or "host not found".
bool containsMixFailurePhrase(const QString& workAreaText);
// The outcome of a send from mix's run and the work area that now holds its output.
MixSendOutcome classifyMixSend(const ProcessResult& run, const QString& workAreaText);

// The mail sender's log lines shown after a send: each line holding "** Connecting",
// "** Connected.", "** Disconnecting" or "** Disconnected." gives its text from the 22nd
// character on (at most 1000 characters), and once more when it also holds "<< " (a line with
// only "<< " gives it once); "<EOL>" becomes a line break, empty lines go, and of two adjacent
// "Disconnected." lines the second becomes empty.
QStringList selectSendmailLogLines(const QString& logText);

enum class SenderLog
{
    Scrub, // scrubbed and left in place, empty
    Keep,
};
// After a send: mailout.txt is scrubbed and deleted, the mail sender's log as asked.
void cleanUpMixSend(SenderLog log);

} // namespace vl
