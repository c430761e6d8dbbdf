/*
 * Checks that GnuPG can be used and loads its key list into the window. TestForGpg has the program
 * located and reports what stands against it; AcquireGpgKeys runs that test first, then lists the
 * keys, fills the two combo boxes and records the user's own key in the shared GnuPG options.
 * Failures mark the start-up as failed in the client state and reach the user through the
 * WindowCalls passed in.
 */
#include "ui/gpg_startup.h"

#include "gpg/gpg_keys.h"
#include "gpg/gpg_locator.h"
#include "modal_msgbox.h"
#include "msgbox_kinds.h"
#include "startup/param_file.h"
#include "termination.h"
#include "ui/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace vl {

WindowCalls modalBoxCalls(TForm1& form)
{
    // Like every box of the window, these wait for nobody once the program is asked to end.
    WindowCalls calls;
    // Holds the form by reference, as askPassphrase does, so these calls must not outlive it.
    calls.notice = [&form](const QString& text) {
        if (terminationRequested())
            return;
        if (TMsgBxDlg1* box = form.messageBoxes().MsgBxDlg1) {
            QString none;
            box->CentralMessagesRtn(MsgBxNotice, text, none);
            box->MsgBxResult();
        }
    };
    calls.askPassphrase = [&form](const QString& prompt, QString& entered) {
        TMsgBxDlg1* box = form.messageBoxes().MsgBxDlg1;
        if (!box || terminationRequested())
            return false;
        box->CentralMessagesRtn(MsgBxEntry, prompt, entered);
        // Tested again because the request to end can arrive while the box waits; even a
        // first-button answer then counts as none.
        return box->MsgBxResult() == MsgBxAnswerFirst && !terminationRequested();
    };
    // A copy: replacing notice later leaves errorBox with the original modal box.
    calls.errorBox = calls.notice;
    // Does nothing but is not empty, so callers can invoke it without a test.
    calls.tempDisableBtns = [](bool, bool) {};
    calls.encryptToClick = [] {};
    return calls;
}

bool TestForGpg(TForm1& form, const WindowCalls& calls)
{
    const QList<GpgCheckFailure> failures =
        locateGpg(readParamFileLines(), form.UserDefGpgPaths->isChecked(), form.paramSettings(),
                  form.gpgOptions());
    // Two failures give two boxes; with none the loop is skipped and the result is true.
    for (const GpgCheckFailure& failure : failures) {
        if (failure.gnupgNotAvailable)
            form.PublicKeysComboBox->setEditText(QLatin1String(kGpgNotAvailableText));
        form.clientState().StartupFailed = true;
        calls.notice(failure.message);
        calls.tempDisableBtns(false, true);
    }
    return failures.isEmpty();
}

namespace {

void showSingleName(TForm1& form)
{
    // With no names or several, the text stays as it is.
    if (form.PublicKeysComboBox->count() == 1)
        form.PublicKeysComboBox->setEditText(form.PublicKeysComboBox->itemText(0));
}

} // namespace

bool AcquireGpgKeys(TForm1& form, const WindowCalls& calls)
{
    if (!TestForGpg(form, calls)) {
        showSingleName(form);
        return false;
    }
    GpgOptions& gpg = form.gpgOptions();
    const GpgResult listed = runGpg(clientGpgSettings(gpg), keyListingRun());
    if (const std::optional<QString> failure = keyListingFailure(listed)) {
        form.clientState().StartupFailed = true;
        // A listing stopped because the program is asked to end is no fault of gpg's to tell.
        if (listed.process.end != ProcessResult::End::Stopped && !terminationRequested())
            calls.errorBox(*failure);
        calls.tempDisableBtns(false, true);
        // Leaves before the lists are cleared, so the combo boxes and the user's key fields keep
        // what they held.
        return false;
    }
    if (form.paramSettings().TestSwitchOn) {
        // insertPlainText writes at the cursor and replaces a selection, so the cursor goes to the
        // end first.
        form.Memo1->moveCursor(QTextCursor::End);
        form.Memo1->insertPlainText(listed.process.output);
    }

    const KeyLists lists =
        applyKeyRules(parseKeyListing(listed.process.output), form.UsersPublicKeys->text(),
                      form.paramSettings().RemoveKeyNames);
    form.PublicKeysComboBox->clear();
    form.PublicKeysSigComboBox->clear();
    // Both lists are filled in step, so the same index means the same key in each.
    for (const ListedKey& key : lists.keys) {
        form.PublicKeysComboBox->addItem(key.name, key.fingerprint);
        form.PublicKeysSigComboBox->addItem(key.keyId, key.fingerprint);
    }
    // Has to follow the loop, since the first item added to an empty combo box becomes current and
    // changes the text. With three keys this text stays; with one, showSingleName puts the key's
    // name in its place.
    form.PublicKeysComboBox->setEditText(QStringLiteral("Public Keys"));
    gpg.UserKeyFound = lists.userKey.keyId;
    gpg.LocalUserKey = lists.userKey.email;
    gpg.UserKeyFingerprint = lists.userKey.fingerprint;
    showSingleName(form);
    return true;
}

} // namespace vl
