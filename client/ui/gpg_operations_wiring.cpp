/*
 * Connects the main window to the GnuPG routines. Except for returning the plain copy, a run takes
 * its settings from context(), built from the controls at that moment. The handler then passes
 * this object as the view to the function of the same name in namespace vl. That function does the
 * work and calls back through the private overrides to read or replace the work area text, ask
 * questions and show results. The handlers hold a guard on the shared action buttons for as long
 * as the routine runs.
 */
#include "ui/gpg_operations_wiring.h"

#include "gpg/clearsign_encrypt.h"
#include "gpg/gpg_locator.h"
#include "gpg/signature_verification.h"
#include "modal_msgbox.h"
#include "msgbox_kinds.h"
#include "startup/program_folder.h"
#include "startup/startup_steps.h"
#include "termination.h"
#include "ui/action_buttons.h"
#include "ui/gpg_startup.h"
#include "ui/main_window.h"
#include "ui/modal_box_ask.h"
#include "ui/params_panel_wiring.h"
#include "ui/passphrase_panel.h"
#include "ui/window_lifecycle.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

namespace vl {

GpgOperationsWiring::GpgOperationsWiring(TForm1& form, WindowLifecycle& lifecycle,
                                         ParamsPanelWiring& params)
    : form_(form), lifecycle_(lifecycle), params_(params)
{
    // The busy test sits in this lambda and not in DecryptButtonClick, so a direct call of that
    // method is not held back by it. Passing this as the context object ends the connection when
    // the wiring is destroyed.
    connect(form_.DecryptButton, &QPushButton::clicked, this, [this] {
        // A click that slipped past the disabled button while another operation runs.
        if (!lifecycle_.buttons().busy())
            DecryptButtonClick();
    });
}

WorkAreaGpgContext GpgOperationsWiring::context() const
{
    WorkAreaGpgContext context;
    const GpgOptions& gpg = form_.gpgOptions();
    // Must come before the next assignment: it replaces the whole settings value, so in the
    // reverse order the "Throw Key ID" choice would be lost.
    context.gpg = clientGpgSettings(gpg);
    // As "Throw Key ID" stands now.
    context.gpg.throwKeyIdsOption = throwKeyIdsOption(form_.ThrowKeyID1->isChecked());
    context.folder = programFolder();
    context.localUser = localUserArgument(gpg);
    context.sessionPassphraseOn = form_.KeepPasswordSession1->isChecked();
    return context;
}

void GpgOperationsWiring::DecryptButtonClick()
{
    // The guard needs a name: an unnamed temporary would be destroyed at the end of this
    // statement, before the decryption starts.
    const ActionButtons::Operation operation(lifecycle_.buttons());
    DecryptMsg();
}

void GpgOperationsWiring::DecryptMsg()
{
    DecryptionOptions options;
    options.withKeyrings = form_.UserDefGpgPaths->isChecked();
    options.removeHeaders = form_.RemoveHeaders1->isChecked();
    options.postVerify = form_.paramSettings().PostVerifyOn;
    // The vl:: is needed, here and in the handlers below: inside the class the plain name finds
    // the member, which hides the free function and takes no arguments.
    vl::DecryptMsg(*this, form_.clientState(), context(), options);
}

// While gpg runs the window keeps painting: the buttons are grey for the run, as for every
// operation, and come back at its end. The mint and the decryption call these inside their own
// runs, which keep them grey to their own end.
void GpgOperationsWiring::VerifySignature1Click()
{
    const ActionButtons::Operation operation(lifecycle_.buttons());
    vl::VerifySignature1Click(*this, context());
}

void GpgOperationsWiring::ClearsignMessageClick()
{
    const ActionButtons::Operation operation(lifecycle_.buttons());
    vl::ClearsignMessageClick(*this, form_.clientState(), context());
}

void GpgOperationsWiring::EncryptToClick()
{
    const ActionButtons::Operation operation(lifecycle_.buttons());
    vl::EncryptToClick(*this, form_.clientState(), context(), form_.Sign3->isChecked());
}

void GpgOperationsWiring::SymmetricEncryptClick()
{
    const ActionButtons::Operation operation(lifecycle_.buttons());
    vl::SymmetricEncryptClick(*this, context());
}

void GpgOperationsWiring::ReturnOrigionalMsg1Click()
{
    // Takes a BusyGuard where the gpg handlers take an Operation; the routine gets neither
    // settings nor client state, just the view.
    const ActionButtons::BusyGuard busy(lifecycle_.buttons());
    vl::ReturnOrigionalMsg1Click(*this);
}

QString GpgOperationsWiring::workAreaText() const
{
    return memoText(*form_.Memo1);
}

void GpgOperationsWiring::setWorkAreaText(const QString& text)
{
    form_.Memo1->setPlainText(text);
}

void GpgOperationsWiring::notice(const QString& text)
{
    askModalBox(form_.messageBoxes().MsgBxDlg1, MsgBxNotice, text);
}

bool GpgOperationsWiring::ask(const QString& question, const QString& first, const QString& second)
{
    // Any result other than the first button's counts as a no, so the harmless choice belongs on
    // the second button.
    return askModalBox(form_.messageBoxes().MsgBxDlg1, MsgBxQuestion, question, first, second) ==
           MsgBxAnswerFirst;
}

bool GpgOperationsWiring::askPassphrase(const QString& prompt, const QString& first,
                                        const QString& second, QString& entered)
{
    TMsgBxDlg1* box = form_.messageBoxes().MsgBxDlg1;
    // Once the program has been told to end, no box waits for an answer.
    if (!box || terminationRequested())
        return false;
    // With both labels empty ButtonParams is not called; one given label is enough to set the
    // pair, the other then being passed as empty.
    if (!first.isEmpty() || !second.isEmpty())
        box->ButtonParams(first, second);
    // The box gets the caller's string itself. On the early return above it stays untouched, so
    // callers must go by the return value and not by whether the string is empty.
    box->CentralMessagesRtn(MsgBxEntry, prompt, entered);
    return box->MsgBxResult() == MsgBxAnswerFirst;
}

void GpgOperationsWiring::errorBox(const QString& text)
{
    notice(text);
}

void GpgOperationsWiring::showInvalidPassphrase()
{
    form_.passphraseControls().showInvalidPassphrase();
}

void GpgOperationsWiring::closeParamsPanel()
{
    params_.closeSilently();
}

void GpgOperationsWiring::hideStatusPanel()
{
    form_.ProgressPanel->hide();
}

void GpgOperationsWiring::verifySignature()
{
    // Goes through the public handler, so the verification builds a new context from the controls
    // as they stand now and does not reuse the decryption's.
    VerifySignature1Click();
}

void GpgOperationsWiring::setGridEnabled(bool enabled)
{
    form_.StringGrid1->setEnabled(enabled);
}

void GpgOperationsWiring::enableActionButtons()
{
    // WindowCalls names this pair keepPanel and disable: the second false is what gives the
    // buttons back.
    lifecycle_.buttons().TempDisableBtns(false, false);
}

void GpgOperationsWiring::pointAtDecryptButton()
{
    CenterMouse(*form_.DecryptButton, 0, 0, form_.paramSettings().CenterMouseOn,
                form_.clientState().MouseOffsetOnce);
}

void GpgOperationsWiring::armGridTimer()
{
    // Empty until setGridTimerArm is called; calling an empty std::function would throw
    // std::bad_function_call.
    if (armGridTimer_)
        armGridTimer_();
}

} // namespace vl
