// The nym set-up on the real main window and its real boxes (answered by their test hooks): the
// boxes are titled "Setup lorvik", and the start-up's key listing then finds the new key.
#include "busy_probe.h"
#include "credential_store.h"
#include "local_msgbox.h"
#include "modal_msgbox.h"
#include "msgbox_kinds.h"
#include "nym_setup_fixture.h"
#include "ui/gpg_startup.h"
#include "ui/main_window.h"
#include "ui/nym_wizard_wiring.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace vl {
namespace {

class NymWizardOnTheWindow : public test::NymSetupFolder
{
protected:
    void SetUp() override
    {
        test::NymSetupFolder::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The shipped param.txt: its GnuPG paths count once the set-up ticks them on.
        ASSERT_TRUE(QFile::copy(QStringLiteral(VL_SOURCE_DIR "/dist/template/param.txt"),
                                p + QStringLiteral("param.txt")));
        form = std::make_unique<TForm1>(&store);
        form->setMessageBoxes({&box, &local});
        form->windowCalls().notice = [this](const QString& text) { notices.append(text); };
    }

    MemoryCredentialStore store;
    TMsgBxDlg1 box;
    TLocalMsgBxDlg1 local;
    std::unique_ptr<TForm1> form;
    QStringList notices;
};

TEST_F(NymWizardOnTheWindow, FillsTheParamsAndTheStartUpFindsTheNewKey)
{
    ASSERT_FALSE(form->UserDefGpgPaths->isChecked());
    for (const QString& text : {QString(), QStringLiteral("Alice"), QStringLiteral("our hsub"),
                                QStringLiteral("alice passphrase 9"), QString(), QString(),
                                QString(), QString(), QString(), QString()})
        box.setNextAnswer(MsgBxAnswerFirst, text);
    local.setNextAnswer(true);

    {
        // Every child run and pause of the set-up holds every click of the window (the start-up
        // around it keeps the buttons grey).
        test::BusyProbe probe(*form, test::BusyProbe::Looks::Unchanged);
        runNymSetupWizard(*form, settings);
        EXPECT_TRUE(probe.faults.isEmpty()) << probe.faults.join(QLatin1Char('\n')).toStdString();
        EXPECT_GE(probe.steps.count(QStringLiteral("gpg")), 2)
            << probe.steps.join(' ').toStdString();
    }
    EXPECT_FALSE(form->lifecycle().buttons().busy());

    EXPECT_FALSE(form->clientState().StartupFailed);
    EXPECT_EQ(form->StaticSubjectEB->text(), QStringLiteral("our hsub"));
    EXPECT_EQ(form->UsersPublicKeys->text(), QStringLiteral("Alice"));
    EXPECT_TRUE(form->UserDefGpgPaths->isChecked());
    EXPECT_TRUE(form->Memo1->toPlainText().contains(QStringLiteral("CONFIGURATION SENT: ")));
    EXPECT_FALSE(form->Memo1->isEnabled()) << "the work area is editable only at the chain step";

    ASSERT_EQ(box.answeredBoxes().size(), 10);
    for (const AskedBox& asked : box.answeredBoxes())
        EXPECT_EQ(asked.title, QStringLiteral("Setup lorvik")) << asked.message.toStdString();
    EXPECT_TRUE(box.answeredBoxes().at(1).showTyped);
    EXPECT_TRUE(box.answeredBoxes().at(2).showTyped);
    EXPECT_FALSE(box.answeredBoxes().at(3).showTyped) << "the passphrase entry starts masked";
    EXPECT_EQ(box.answeredBoxes().at(8).firstCaption, QStringLiteral("Send"));
    EXPECT_EQ(box.title(), QStringLiteral("Warning"));
    ASSERT_EQ(local.answeredBoxes().size(), 1);
    EXPECT_EQ(local.answeredBoxes().front().title, QStringLiteral("Setup lorvik"));

    // What the first activation does next: the key listing on the client's own home.
    ASSERT_TRUE(AcquireGpgKeys(*form, form->windowCalls())) << notices.join('\n').toStdString();
    EXPECT_FALSE(form->gpgOptions().UserKeyFound.isEmpty());
    EXPECT_TRUE(form->gpgOptions().LocalUserKey.endsWith(QStringLiteral("@nym.example")))
        << form->gpgOptions().LocalUserKey.toStdString();
}

} // namespace
} // namespace vl
