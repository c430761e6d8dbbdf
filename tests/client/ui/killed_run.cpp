// Runs one operation of the client as the main window runs it, in a program folder that a test
// laid out, so that the test can kill this process while the operation is held at its working
// step (by a gpg or a Mixmaster stand-in that waits) and start the program again:
//   killed_run send FOLDER TEXT     the mint of TEXT and its send through the nym
//   killed_run decrypt FOLDER TEXT  the decryption of TEXT, an armoured message, in the work area
//   killed_run setup FOLDER HSUB    the nym set-up, HSUB its secret subject
// Every box takes the answer that goes on; the passphrase is the test user's.
#include "credential_store.h"
#include "gpg_test_home.h"
#include "local_msgbox.h"
#include "modal_msgbox.h"
#include "msgbox_kinds.h"
#include "pause.h"
#include "startup/program_folder.h"
#include "ui/gpg_operations_wiring.h"
#include "ui/gpg_startup.h"
#include "ui/main_window.h"
#include "wizard/nym_setup_wizard.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdio>
#include <deque>

namespace {

using vl::BoxAnswer;

// The window as the set-up sees it: every box goes on, the entries take the name, the hSub
// string and the passphrase in turn.
class GoingOnHost final : public vl::NymWizardHost
{
public:
    explicit GoingOnHost(const QString& hSub)
        : entries_{QStringLiteral("Killed.Run"), hSub, QStringLiteral("set-up passphrase 42")}
    {
    }
    BoxAnswer box(int kind, const QString&, const QString&, const QString&, bool,
                  QString* entered) override
    {
        if (kind == 21 && entered && !entries_.empty()) {
            *entered = entries_.front();
            entries_.pop_front();
        }
        return BoxAnswer::First;
    }
    void nonModalBox(const QString&) override {}
    QString workAreaText() const override { return workArea_; }
    void setWorkAreaText(const QString& text) override { workArea_ = text; }
    void setWorkAreaEditable(bool) override {}
    void showStatus(const QString&) override {}
    void hideStatus() override {}
    void repaint() override {}
    void setStartupFailed() override {}
    void acceptNym(const QString&, const QString&) override {}

private:
    std::deque<QString> entries_;
    QString workArea_;
};

int runOnTheWindow(const QString& operation, const QString& text)
{
    vl::MemoryCredentialStore store;
    vl::TMsgBxDlg1 box;
    vl::TLocalMsgBxDlg1 local;
    vl::TForm1 form(&store);
    form.setMessageBoxes({&box, &local});
    form.clientState().ActivatedOnce = true;
    if (!vl::AcquireGpgKeys(form, form.windowCalls()))
        return 3;
    form.show();
    form.Memo1->setPlainText(text);
    const QString passphrase = QLatin1String(vl::test::kUserPassphrase);
    if (operation == QLatin1String("send")) {
        local.setNextAnswer(true);               // the template's headers are complete
        box.setNextAnswer(vl::MsgBxAnswerFirst); // mint it
        box.setNextAnswer(vl::MsgBxAnswerFirst, passphrase);
        box.setNextAnswer(vl::MsgBxAnswerFirst); // send it
        local.setNextAnswer(true);               // the remailer headers are fine
        form.MintButton->click();
    } else {
        box.setNextAnswer(vl::MsgBxAnswerFirst, passphrase);
        form.gpgOperations().DecryptButtonClick();
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const QStringList operations{QStringLiteral("send"), QStringLiteral("decrypt"),
                                 QStringLiteral("setup")};
    if (arguments.size() != 3 || !operations.contains(arguments[0])) {
        std::fprintf(stderr, "usage: killed_run send|decrypt|setup FOLDER TEXT\n");
        return 2;
    }
    vl::setProgramFolder(arguments[1]);
    QDir::setCurrent(vl::programFolder());
    vl::setPauseFunction([](int) {});
    if (arguments[0] != QLatin1String("setup"))
        return runOnTheWindow(arguments[0], arguments[2]);
    GoingOnHost host(arguments[2]);
    vl::NymWizardSettings settings;
    settings.nymServerDomain = QStringLiteral("nym.example");
    settings.nymConfigAddress = QStringLiteral("config@nym.example");
    settings.keyLength = QStringLiteral("1024");
    vl::NymSetupWizard(host, settings).run();
    return 0;
}
