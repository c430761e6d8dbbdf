#include "ui/nym_wizard_wiring.h"

#include "local_msgbox.h"
#include "modal_msgbox.h"
#include "msgbox_kinds.h"
#include "secure_memory.h"
#include "silent_abort.h"
#include "startup/param_file.h"
#include "ui/main_window.h"
#include "ui/status_panel.h"
#include "ui/window_lifecycle.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>

namespace vl {

namespace {

const QString kWizardTitle = QStringLiteral("Setup lorvik");

class FormWizardHost final : public NymWizardHost
{
public:
    explicit FormWizardHost(TForm1& form) : form_(form) {}

    BoxAnswer box(int kind, const QString& message, const QString& first, const QString& second,
                  bool showTyped, QString* entered) override
    {
        TMsgBxDlg1* box = form_.messageBoxes().MsgBxDlg1;
        if (!box || terminationRequested())
            return BoxAnswer::Closed;
        box->setTitle(kWizardTitle);
        // One given caption sets both buttons, so the empty one gets a default: "Yes" with an
        // empty second shows Yes and Cancel.
        if (!first.isEmpty() || !second.isEmpty())
            box->ButtonParams(first.isEmpty() ? QStringLiteral("OK") : first,
                              second.isEmpty() ? QStringLiteral("Cancel") : second);
        box->setMsgBxShowTyped(showTyped);
        QString answer;
        box->CentralMessagesRtn(kind, message, answer);
        if (entered)
            *entered = answer;
        wipe(answer);
        const int result = box->MsgBxResult();
        // MsgBxResult() returns a value even when no button was pressed, so this test comes before
        // the result is interpreted; otherwise a closed box would count as First or Second.
        if (box->MsgBxClosedWithoutButton() || terminationRequested())
            return BoxAnswer::Closed;
        return result == MsgBxAnswerFirst ? BoxAnswer::First : BoxAnswer::Second;
    }

    void nonModalBox(const QString& message) override
    {
        TLocalMsgBxDlg1* box = form_.messageBoxes().LocalMsgBxDlg1;
        if (!box)
            return;
        box->setTitle(kWizardTitle);
        box->ButtonParams(QStringLiteral("OK"), QStringLiteral("Cancel"));
        // The notice waits for the user's edit of the work area; nothing else of the window acts.
        const ActionButtons::Passage edit(form_.lifecycle().buttons(), form_.Memo1);
        box->CentralMessagesRtn(MsgBxNotice, message);
    }

    QString workAreaText() const override { return form_.Memo1->toPlainText(); }
    void setWorkAreaText(const QString& text) override { form_.Memo1->setPlainText(text); }
    // Disabling goes further than read-only: the work area takes no focus or selection either.
    void setWorkAreaEditable(bool editable) override { form_.Memo1->setEnabled(editable); }

    void showStatus(const QString& caption) override
    {
        showStatusText(form_.ProgressPanel, form_.ProgressBar, caption);
    }
    void hideStatus() override { hideStatusPanel(form_.ProgressPanel, form_.ProgressBar); }
    void repaint() override { form_.repaint(); }

    void setStartupFailed() override { form_.clientState().StartupFailed = true; }

    void acceptNym(const QString& name, const QString& hSub) override
    {
        form_.StaticSubjectEB->setText(hSub);
        form_.UsersPublicKeys->setText(name);
        // As a user's click: its handler takes the GnuPG paths from param.txt from here on.
        if (!form_.UserDefGpgPaths->isChecked())
            form_.UserDefGpgPaths->click();
        // The home-folder option was prepared at creation, with the paths still unticked; the
        // key listing that follows must look in the home that now holds the new secret key.
        form_.gpgOptions().GpgHomeDirOpt = readGpgHomeDirOpt(readParamFileLines(), true);
    }

private:
    TForm1& form_;
};

} // namespace

void runNymSetupWizard(TForm1& form, NymWizardSettings settings)
{
    // It runs inside the start-up, whose operation keeps the buttons grey; its own guard holds
    // every click and the close request for the whole set-up all the same.
    const ActionButtons::BusyGuard busy(form.lifecycle().buttons());
    FormWizardHost host(form);
    NymSetupWizard(host, std::move(settings)).run();
}

} // namespace vl
