#include "ui/mint_wiring.h"

#include "gpg/gpg_locator.h"
#include "local_msgbox.h"
#include "mixmaster/mixmaster.h"
#include "modal_msgbox.h"
#include "msgbox_kinds.h"
#include "shell_open.h"
#include "silent_abort.h"
#include "ui/action_buttons.h"
#include "ui/gpg_startup.h"
#include "ui/main_window.h"
#include "ui/modal_box_ask.h"
#include "ui/params_panel_wiring.h"
#include "ui/passphrase_panel.h"
#include "ui/run_display.h"
#include "ui/status_panel.h"
#include "ui/window_lifecycle.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

namespace vl {

MintWiring::MintWiring(TForm1& form, WindowLifecycle& lifecycle, ParamsPanelWiring& params)
    : form_(form), lifecycle_(lifecycle), params_(params)
{
    connect(form_.MintButton, &QPushButton::clicked, this, &MintWiring::MintButtonClick);
}

void MintWiring::MintButtonClick()
{
    if (lifecycle_.buttons().busy())
        return; // a click that slipped past the disabled button while another operation runs
    // Held from here to the end: closing the Params panel on the way gives nothing back, and a
    // close request waits until the mint is done.
    const ActionButtons::Operation operation(lifecycle_.buttons());
    // A box that waits when the program is told to end abandons the mint; its files are
    // cleaned up on the way out all the same.
    abortable([this] { MintMsg(*this, options(), form_.clientState()); });
}

// Collects the menu ticks and parameters by value at the click, so a tick changed during the run
// does not alter the options of the mint under way.
MintOptions MintWiring::options() const
{
    MintOptions options;
    options.offlineStart = form_.clientState().OfflineStart;
    options.encryptWarning = form_.EncryptWarning1->isChecked();
    options.alwaysClearSign = form_.AlwaysClearSignMessages1->isChecked();
    options.sessionPassphraseOn = form_.KeepPasswordSession1->isChecked();
    options.saveSentOn = form_.paramSettings().SaveSentOn;
    options.mailVerifyOn = form_.paramSettings().MailVerifyOn;
    options.gpg = clientGpgSettings(form_.gpgOptions());
    options.localUser = localUserArgument(form_.gpgOptions());
    return options;
}

QString MintWiring::workAreaText() const
{
    return memoText(*form_.Memo1);
}

void MintWiring::setWorkAreaText(const QString& text)
{
    form_.Memo1->setPlainText(text);
    // repaint draws at once, without waiting for the event loop, which a running mint may hold up.
    form_.Memo1->repaint();
}

void MintWiring::caretToStart()
{
    form_.Memo1->moveCursor(QTextCursor::Start);
}

void MintWiring::notice(const QString& text)
{
    TMsgBxDlg1* box = form_.messageBoxes().MsgBxDlg1;
    // A notice needs no decision, so with no box, or with the program ending, logging it is enough
    // and the caller carries on.
    if (!box || terminationRequested()) {
        qWarning().noquote() << text;
        return;
    }
    QString unused;
    box->CentralMessagesRtn(MsgBxNotice, text, unused);
    box->MsgBxResult();
}

// True only for the first button; any other result counts as a no.
bool MintWiring::ask(const QString& text, const QString& first, const QString& second)
{
    // Once the program has been told to end, no box waits for an answer any more.
    return askModalBox(form_.messageBoxes().MsgBxDlg1, MsgBxQuestion, text, first, second) ==
           MsgBxAnswerFirst;
}

bool MintWiring::askWhileEditing(const QString& text, const QString& first, const QString& second)
{
    TLocalMsgBxDlg1* box = form_.messageBoxes().LocalMsgBxDlg1;
    if (!box)
        return false;
    box->ButtonParams(first, second);
    // The box waits for the user's edit of the work area; nothing else of the window acts.
    const ActionButtons::Passage edit(lifecycle_.buttons(), form_.Memo1);
    return box->CentralMessagesRtn(MsgBxQuestion, text);
}

IcmpEcho& MintWiring::icmpEcho()
{
    // An echo client set from outside takes precedence; otherwise the object's own is used.
    return echo_ ? *echo_ : IdIcmpClient1;
}

QDateTime MintWiring::now() const
{
    return clock_();
}

void MintWiring::closeParamsPanel()
{
    params_.closeSilently();
    form_.ParamControls->hide();
}

void MintWiring::hideStatus()
{
    hideStatusPanel(form_.ProgressPanel, form_.ProgressBar);
}

void MintWiring::showOfflineStatus(const QString& text)
{
    rundisplay::showOfflineStatus(form_, text);
}

bool MintWiring::StartFetcherShell()
{
    return startProgram(fetcherProgram(), mixFolder());
}

void MintWiring::clearSign()
{
    // Calling an empty std::function would throw, so without a connected signer the work area
    // stays as it is and only the log tells of it.
    if (clearSign_)
        clearSign_();
    else
        qWarning("Always ClearSign: no clear-signing is connected; the message goes unsigned");
}

bool MintWiring::askPassphrase(const QString& prompt, QString& entered)
{
    // Refusing here leaves entered untouched, so callers must look at the result before using it.
    if (terminationRequested())
        return false;
    return form_.windowCalls().askPassphrase(prompt, entered);
}

void MintWiring::showInvalidPassphrase()
{
    form_.passphraseControls().showInvalidPassphrase();
}

} // namespace vl
