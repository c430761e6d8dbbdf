/*
 * Takes the message in the work area through reply or template headers, the user's corrections,
 * signing and encryption to the nym server's key, and on to MixSend. MintMsg runs the checks and
 * questions in a fixed order, and signAndSend does the gpg part with its passphrase retries. The
 * work area itself carries the message between the steps: the user can edit it while some
 * questions are open, so it is read again after them instead of relying on an earlier copy. A
 * refusal or failure before the send ends the mint with a return.
 */
#include "mixmaster/minting.h"

#include "gpg/trusted_key.h"
#include "gpg/work_area_files.h"
#include "mixmaster/mixmaster.h"
#include "mixmaster/sent_messages.h"
#include "mixmaster/stats_age.h"
#include "mixmaster/work_area_lines.h"
#include "process/scrub.h"
#include "secure_memory.h"
#include "startup/param_file.h"
#include "startup/program_folder.h"
#include "text_decoding.h"

#include <QFile>
#include <QScopeGuard>

namespace vl {
namespace {

// The most characters valueAfter takes from a header line.
constexpr qsizetype kAddressMax = 100;
const QString kOk = QStringLiteral("OK");
const QString kTerminate = QStringLiteral("Terminate");
const QString kYes = QStringLiteral("Yes");
const QString kNo = QStringLiteral("No");

// The signing run's files in P.
const char kPlainFile[] = "plain.txt";
const char kSignedFile[] = "encrypt.txt.gpg";

QByteArray readFile(const QString& path)
{
    // A file that cannot be opened reads as empty, so a missing header or trailer file counts as
    // one without content.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void show(MintView& view, const QStringList& lines)
{
    view.setWorkAreaText(workAreaText(lines));
}

QString valueAfter(const QStringList& lines, qsizetype line, QStringView tag)
{
    // A negative index stands for a line that was not found and gives an empty value. Otherwise
    // the line has to contain the tag, as the position found is used unchecked: "From: nymA" with
    // the tag "From: " gives the text from position 6, "nymA".
    if (line < 0)
        return {};
    const QString& text = lines.at(line);
    return text.mid(text.indexOf(tag) + tag.size(), kAddressMax);
}

GpgRun signingRun(const MintOptions& options, const QString& nymServerKey)
{
    GpgRun run;
    // The recipient is the fingerprint from readTrustedKey, so --always-trust skips gpg's trust
    // question for that one key only. The bare file names resolve against workingFolder, the same
    // folder from which signAndSend builds its full paths.
    run.arguments = {QStringLiteral("--yes"),
                     QStringLiteral("--local-user"),
                     options.localUser,
                     QStringLiteral("--always-trust"),
                     QStringLiteral("--armor"),
                     QStringLiteral("--recipient"),
                     nymServerKey,
                     QStringLiteral("--output"),
                     QLatin1String(kSignedFile),
                     QStringLiteral("--sign"),
                     QStringLiteral("--encrypt"),
                     QLatin1String(kPlainFile)};
    run.workingFolder = programFolder();
    run.withThrowKeyIds = true;
    return run;
}

// Why a signing run that no new passphrase could mend made nothing.
QString signingFailure(const GpgResult& result)
{
    // The two causes that can be put plainly are tried first; the rest is left to gpgFailureText.
    if (result.status.invalidRecipient)
        return QStringLiteral("The nym server's key from System/trustedkey.asc is not in your key "
                              "ring.");
    if (result.status.invalidSigner)
        return QStringLiteral("Your key cannot sign: its secret key is not in your key ring.");
    return gpgFailureText(result);
}

// Step 12 and 13: the mint question, the passphrase, gpg and the send, until one of them ends it.
void signAndSend(MintView& view, const MintOptions& options, const ClientState& state)
{
    const QString plainFile = programFolder() + QLatin1String(kPlainFile);
    const QString signedFile = programFolder() + QLatin1String(kSignedFile);
    // Runs at each return below, so cancelling, a failed write and a finished send all scrub the
    // plain text and the signed file.
    const auto removeWorkingFiles = qScopeGuard([&] {
        for (const QString& path : {plainFile, signedFile})
            ScrubAndDelete(path);
    });

    // Read before the first question, so that nobody types a passphrase for a mint that has no
    // recipient.
    const TrustedKey nymServer = readTrustedKey(options.gpg, trustedKeyPath());
    if (nymServer.fingerprint.isEmpty()) {
        view.notice(nymServer.error + QStringLiteral("  Nothing was minted."));
        return;
    }

    // Set after a run that made nothing: the question is not asked again, and a kept session
    // passphrase is not tried again.
    bool MintRetry = false;
    for (;;) {
        if (!MintRetry &&
            !view.ask(
                QStringLiteral(
                    "Do you want to Mint the contents of the window to send through your nym?"),
                kYes, kNo))
            return;
        QString passphrase;
        // Made anew on each pass; it covers the returns between here and the explicit wipe after
        // the run.
        const auto wipePassphrase = qScopeGuard([&] { wipe(passphrase); });
        // With a kept passphrase that gpg refuses, the first pass uses it without a prompt.
        // MintRetry then makes the second pass skip both the question and the kept passphrase and
        // go straight to the entry box.
        if (options.sessionPassphraseOn && !state.SessionPassphrase.isEmpty() && !MintRetry)
            passphrase = state.SessionPassphrase;
        else if (!view.askPassphrase(QStringLiteral("Enter Passphrase:"), passphrase))
            return;

        // The work area is read on each attempt, so a retry signs what stands there at that
        // moment.
        if (!saveWorkAreaFile(plainFile, view.workAreaText())) {
            view.notice(QStringLiteral("Cannot write ") + plainFile +
                        QStringLiteral(".  Nothing was minted."));
            return;
        }
        // Without this, a file from an earlier attempt could pass the exists check below and be
        // sent as the new message.
        QFile::remove(signedFile);
        GpgRun run = signingRun(options, nymServer.fingerprint);
        run.passphrase = passphrase;
        const GpgResult result = runGpg(options.gpg, std::move(run));
        // Wiped here rather than left to the guard, because MixSend and the notices below run
        // before this pass ends.
        wipe(passphrase);

        const GpgOutcome outcome = judgeRun(result, GpgTask::SignEncrypt);
        if (outcome == GpgOutcome::Succeeded && result.process.exitedCleanly() &&
            QFile::exists(signedFile)) {
            // MixSend is handed the view and no lines, so the encrypted text and its trailers have
            // to be in the work area before the call.
            QStringList lines = fileLines(readFile(signedFile));
            addTrailers(lines, utf8OrLatin1(readFile(mintTrailersPath())));
            show(view, lines);
            view.caretToStart();
            MixSend(view, options.mailVerifyOn);
            return;
        }
        if (outcome != GpgOutcome::PassphraseRefused) {
            // Asking for the passphrase again would only fail again.
            view.notice(signingFailure(result) + QStringLiteral("  Nothing was minted."));
            return;
        }
        MintRetry = true;
        view.showInvalidPassphrase();
    }
}

} // namespace

QString mintHeadersPath()
{
    return programFolder() + QStringLiteral("System/MintHeaders.txt");
}

QString mintTrailersPath()
{
    return programFolder() + QStringLiteral("System/MintTrailers.txt");
}

// Not the opposite of holdsNoHeader: a text with "To:" alone fails both tests, so MintMsg does not
// clear-sign it and still puts the header template on top.
bool holdsReplyHeaders(const QString& text)
{
    return text.contains(QLatin1String("From:")) && text.contains(QLatin1String("To:")) &&
           text.contains(QLatin1String("Subject:"));
}

bool holdsNoHeader(const QString& text)
{
    return !text.contains(QLatin1String("From:")) && !text.contains(QLatin1String("To:")) &&
           !text.contains(QLatin1String("Subject:"));
}

// Both values are read before either line is written. "From: nymA" and "To: nymB" become "From:
// nymB" and "To: nymA"; writing first would leave the same name in both. The whole line is
// replaced, including anything that stood before the tag.
void swapReplyAddresses(QStringList& lines)
{
    const qsizetype fromLine = firstLineContaining(lines, u"From: ");
    const qsizetype toLine = firstLineContaining(lines, u"To: ");
    const QString oldSender = valueAfter(lines, fromLine, u"From: ");
    const QString oldRecipient = valueAfter(lines, toLine, u"To: ");
    if (fromLine >= 0)
        lines[fromLine] = QStringLiteral("From: ") + oldRecipient;
    const qsizetype newToLine = firstLineContaining(lines, u"To: ");
    if (newToLine >= 0)
        lines[newToLine] = QStringLiteral("To: ") + oldSender;
}

QStringList withHeaderTemplate(QStringList lines, const QStringList& headerTemplate)
{
    // Empty lines at the top go first, so that they do not add to the separator put in below; a
    // line of blanks is not empty and stays.
    while (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    return headerTemplate + QStringList{QString()} + lines;
}

bool mintHeadersLookComplete(const QStringList& lines)
{
    // "From: ", "To: " and "Subject: " are 6, 4 and 9 characters long, so each of the first three
    // lines has to be longer than its bare tag. Only lengths are compared. A missing line counts
    // as empty and fails.
    return lines.value(0).size() > 6 && lines.value(1).size() > 4 && lines.value(2).size() > 9;
}

void addTrailers(QStringList& lines, const QString& trailers)
{
    // The trailers go in before the search, so a "Subject: " line among them is looked at too.
    addLines(lines, trailers);
    // Puts an empty line, which in mail ends the headers, after the first "Subject: " line that is
    // directly followed by text: "Subject: Hi" and "-----BEGIN PGP MESSAGE-----" are moved apart.
    // The bound keeps i + 1 a valid index, also for an empty list.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines.at(i).contains(QLatin1String("Subject: ")) &&
            !trimControl(lines.at(i + 1)).isEmpty()) {
            lines.insert(i + 1, QString());
            return;
        }
    }
}

void MintMsg(MintView& view, const MintOptions& options, const ClientState& state)
{
    view.closeParamsPanel();
    view.hideStatus();
    if (options.offlineStart) {
        view.showOfflineStatus(QStringLiteral("No connection - Restart"));
        return;
    }
    // The question comes up only when the statistics are outdated. "Update" ends this mint whether
    // or not the other program starts; "Cancel" goes on with the old statistics.
    if (statisticsOutdated(timeLogPath(), view.now().date()) &&
        view.ask(QStringLiteral("Your statistics are outdated.  Update statistics, close the "
                                "'Pingrove' program, and click 'Mint/Send Message' again.  Click "
                                "'Cancel' to skip statistics update."),
                 QStringLiteral("Update"), QStringLiteral("Cancel"))) {
        if (!view.StartFetcherShell())
            view.notice(QStringLiteral("Could not start ") + mixFolder() +
                        QStringLiteral("pingrove."));
        return;
    }

    QString text = view.workAreaText();
    if (text.isEmpty()) {
        view.notice(QStringLiteral("C*No data in window to Mint."));
        return;
    }
    const bool encrypted = firstLineHoldsPgpMessage(text);
    // "Encrypt" only returns, leaving the work area as it is for the user to encrypt; "NoEncrypt"
    // carries on.
    if (options.encryptWarning && !encrypted &&
        view.ask(QStringLiteral(
                     "C>'Encrypt Warning' checked. Message seems to have not been encrypted."),
                 QStringLiteral("Encrypt"), QStringLiteral("NoEncrypt")))
        return;
    if (!encrypted) {
        // Without the copy "Return origional msg" could not bring the plain text back.
        QString error;
        if (!saveWorkAreaCopy(text, &error)) {
            view.notice(error);
            return;
        }
    }
    if (options.alwaysClearSign && holdsNoHeader(text)) {
        view.clearSign();
        // clearSign works on the view, so the local text is out of date after it, and the header
        // test below has to see the new one.
        text = view.workAreaText();
    }

    QStringList lines = workAreaLines(text);
    if (holdsReplyHeaders(text)) {
        // Only a "Date: " in the very first line is dropped. The result is shown before the swap
        // question, since that question is asked over the editable text.
        if (!lines.isEmpty() && lines.first().contains(QLatin1String("Date: "))) {
            lines.removeFirst();
            show(view, lines);
        }
        if (view.askWhileEditing(QStringLiteral("C*Swap 'To:' and 'From:' field addresses for "
                                                "reply?"),
                                 kYes, kNo)) {
            // Fetched again because the user may have edited the text while the question was open;
            // swapping the older lines would undo those edits.
            lines = workAreaLines(view.workAreaText());
            swapReplyAddresses(lines);
            show(view, lines);
        }
    } else {
        show(view, withHeaderTemplate(lines, fileLines(readFile(mintHeadersPath()))));
        view.caretToStart();
    }

    // "Terminate" leaves the headers and edits in the work area, and nothing has been recorded
    // yet.
    if (!view.askWhileEditing(QStringLiteral("C>Mint message:  Fill in the 'To:' and 'Subject:' "
                                             "fields, and then click 'OK' to continue."),
                              kOk, kTerminate))
        return;

    // Recorded before the header check and the encryption: a mint abandoned later keeps it.
    if (options.saveSentOn) {
        // A record that cannot be written is only reported; the mint goes on.
        QString error;
        if (!appendSentMessage(sentMessagesPath(),
                               sentMessageRecord(view.now(), workAreaLines(view.workAreaText())),
                               &error))
            view.notice(QStringLiteral("The message could not be recorded in ") +
                        sentMessagesPath() + QStringLiteral(": ") + error);
    }

    // Complete headers pass without a question. Otherwise each "OK" leads to a fresh reading of
    // the work area, until the lines pass or the user chooses "Terminate".
    while (!mintHeadersLookComplete(workAreaLines(view.workAreaText()))) {
        if (!view.askWhileEditing(QStringLiteral("There seems to be a problem with your headers.  "
                                                 "Correct and then click 'OK' to continue."),
                                  kOk, kTerminate))
            return;
    }
    signAndSend(view, options, state);
}

} // namespace vl
