/*
 * Finds out whether a passphrase unlocks the user's key by having gpg clear-sign a short text, and
 * decides from the answer which passphrases stay in ClientState. TestSavePrimPW does the run and
 * reports accepted, refused (error empty) or failed (error filled). The prompt loop and the
 * panel's handler reach a test only through the callbacks they are given, and branch on that
 * answer. Both store an accepted passphrase in the shared SessionPassphrase, which the menu
 * handler wipes again.
 */
#include "gpg/passphrases.h"

#include "process/scrub.h"
#include "process/working_files.h"
#include "secure_memory.h"
#include "startup/data_files.h"
#include "termination.h"

#include <QDir>
#include <QFile>

namespace vl {
namespace {

// An unset errorBox falls back to notice, so notice has to be set then: calling an empty
// std::function throws.
void tellError(const std::function<void(const QString&)>& errorBox,
               const std::function<void(const QString&)>& notice, const QString& text)
{
    (errorBox ? errorBox : notice)(text);
}

// Replaces a kept passphrase, wiping the old one.
void keep(QString& slot, const QString& passphrase)
{
    // The wipe has to come first: after the assignment the slot no longer leads to the old
    // characters.
    wipe(slot);
    slot = passphrase;
}

} // namespace

PassphraseTest TestSavePrimPW(const GpgSettings& settings, const QString& localUser,
                              const QString& passphrase, const QString& folder)
{
    PassphraseTest test;
    if (localUser.isEmpty())
        return test;
    const QDir dir(folder);
    const QString text = dir.filePath(QStringLiteral("sign.txt"));
    const QString signature = dir.filePath(QStringLiteral("sign.sig"));
    if (WriteFileSafe(text, QLatin1String(kTestPassphraseText))) {
        // A signature left by an earlier run would satisfy the exists check below, so it goes
        // before gpg starts.
        QFile::remove(signature);
        GpgRun run;
        // The bare file names resolve against workingFolder, which is the folder the two full
        // paths above were built from.
        run.arguments = {QStringLiteral("--yes"),
                         QStringLiteral("--local-user"),
                         localUser,
                         QStringLiteral("--output"),
                         QStringLiteral("sign.sig"),
                         QStringLiteral("--clearsign"),
                         QStringLiteral("sign.txt")};
        run.workingFolder = folder;
        run.passphrase = passphrase;
        const GpgResult result = runGpg(settings, std::move(run));
        const GpgOutcome outcome = judgeRun(result, GpgTask::Sign);
        test.accepted = outcome == GpgOutcome::Succeeded && QFile::exists(signature);
        // Only a refused passphrase is worth asking again for; any other failure would repeat.
        if (outcome == GpgOutcome::Failed)
            test.error = gpgFailureText(result);
    }
    // Reached whether or not the text was written or gpg ran; only the return for an empty
    // localUser comes earlier, when no file has been touched.
    ScrubAndDelete(text);
    ScrubAndDelete(signature);
    return test;
}

const QStringList& operationFileNames()
{
    return gpgExchangeFileNames();
}

void removeOperationFiles(const QString& folder)
{
    const QDir dir(folder);
    for (const QString& name : operationFileNames()) {
        const QString path = dir.filePath(name);
        if (QFile::exists(path))
            ScrubAndDelete(path);
    }
}

QString sessionPromptText(const QString& keyName)
{
    return QStringLiteral("Session passphrase for key '") + keyName + QStringLiteral("':");
}

// Each pass asks, tests, and then leaves the loop or goes round. A mistyped entry followed by the
// right one shows the invalid panel once, asks a second time, then keeps the entry and sets the
// tick.
bool AskSessionPassphrase(ClientState& state, const QString& keyName,
                          const SessionPromptCalls& calls)
{
    // Asked to end, the prompt neither asks again nor tells anything: the files are still
    // cleaned up, the tick stays for the next start, and the buttons are left idle and disabled
    // so that the close can go on.
    const auto abandon = [&] {
        calls.removeOperationFiles();
        calls.tempDisableBtns(false, true);
        return false;
    };
    calls.tempDisableBtns(true, true);
    for (;;) {
        QString entered;
        const bool answered = calls.ask(sessionPromptText(keyName), entered);
        // Checked before the answer is looked at: otherwise a box closed because the program is
        // ending would count as a cancel, with its notice and its unticking.
        if (terminationRequested()) {
            wipe(entered);
            return abandon();
        }
        if (!answered) {
            wipe(entered);
            calls.setSessionPassphraseTicked(false);
            calls.setDecryptOnClickEnabled(false);
            calls.notice(QLatin1String(kSessionCanceledText));
            calls.removeOperationFiles();
            break;
        }
        const PassphraseTest test = calls.test(entered);
        if (terminationRequested()) {
            // The run may have been stopped half-way: its answer counts for nothing.
            wipe(entered);
            return abandon();
        }
        if (test.accepted) {
            keep(state.SessionPassphrase, entered);
            wipe(entered);
            calls.setSessionPassphraseTicked(true);
            calls.setDecryptOnClickEnabled(true);
            break;
        }
        wipe(entered);
        if (!test.error.isEmpty()) {
            // gpg cannot be run at all: asking again would only fail again.
            tellError(calls.errorBox, calls.notice, test.error);
            calls.setSessionPassphraseTicked(false);
            calls.setDecryptOnClickEnabled(false);
            break;
        }
        // Only a refusal gets here, with accepted false and error empty, so another prompt can
        // help.
        calls.showInvalidPassphrase();
        calls.setDecryptOnClickEnabled(false);
    }
    // Closes the (true, true) call made before the loop, for each of the three breaks; abandon
    // makes its own call instead.
    calls.tempDisableBtns(false, false);
    return true;
}

// The tick decides, not whether a passphrase is kept: one stored by the panel without a tick still
// leads to the prompt here.
void KeepPasswordSession1Click(ClientState& state, const SessionMenuCalls& calls)
{
    if (calls.isTicked()) {
        wipe(state.SessionPassphrase);
        calls.setTicked(false);
        calls.setDecryptOnClickEnabled(false);
    } else
        calls.ask();
}

void PassphraseOK2Click(ClientState& state, const QString& entered, const AllMessagesCalls& calls)
{
    if (entered.isEmpty())
        calls.untickDecryptOnly();
    // Stored before the test, so this slot changes whatever the outcome; SessionPassphrase below
    // is replaced only on acceptance. An empty entry is stored and tested as well.
    keep(state.DecryptPassphrase, entered);
    const PassphraseTest test = calls.test(entered);
    if (test.accepted) {
        keep(state.SessionPassphrase, entered);
        calls.hidePanel();
    } else if (!test.error.isEmpty())
        tellError(calls.errorBox, calls.notice, test.error);
    else
        calls.showRefusal();
}

} // namespace vl
