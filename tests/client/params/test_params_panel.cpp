/*
 * Tests the parameters panel twice, first as bare logic against a recording view and then on the
 * real main window. Opening it locks its fields and disables the window behind; unlocking sets a
 * changed flag, and closing uses that flag to decide whether to ask about a restart. "Yes" closes
 * the program, while "No" or a silent close makes the window usable again. The window tests also
 * cover masked secrets, settings kept for the next start, and options that enable or grey the
 * buttons.
 */
#include "form_fixture.h"
#include "params/option_toggles.h"
#include "params/param_field_checks.h"
#include "params/params_panel.h"
#include "ui/params_panel_wiring.h"
#include "ui/window_lifecycle.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace vl {
namespace {

// Records what the panel does to the window; answers the restart question as told.
class RecordingPanelView : public ParamsPanelView
{
public:
    bool shown = false;
    bool fieldsEnabled = true;
    bool lockTicked = false;
    QString lockCaption;
    bool mainControlsEnabled = true;
    // "No" unless a test says otherwise, so the window normally stays open after the question.
    bool answerYes = false;
    int questions = 0;
    bool wiped = false;
    bool closed = false;
    // One entry per call in the form "keepPanel,disable": "1,1" on opening and "0,0" on a close
    // that keeps the program running.
    QStringList buttonCalls;

    bool panelShown() const override { return shown; }
    void setPanelShown(bool s) override { shown = s; }
    void setFieldsEnabled(bool e) override { fieldsEnabled = e; }
    void showLock(bool locked, const QString& caption) override
    {
        lockTicked = locked;
        lockCaption = caption;
    }
    void setMainControlsEnabled(bool e) override { mainControlsEnabled = e; }
    void TempDisableBtns(bool keepPanel, bool disable) override
    {
        buttonCalls << QStringLiteral("%1,%2").arg(keepPanel).arg(disable);
    }
    void enableParamsButton() override {}
    void hideStatusPanel() override {}
    void showLastWatermarkFromField() override {}
    // Checks the wording on each call and counts the calls, so a test can tell a question answered
    // "No" from one not asked.
    bool askRestart(const QString& question) override
    {
        EXPECT_EQ(question, QLatin1String(kRestartQuestion));
        ++questions;
        return answerYes;
    }
    void wipePassphraseFields() override { wiped = true; }
    void closeMainWindow() override { closed = true; }
};

// The view and both flags are declared before the panel because it is built from them, and members
// are constructed in the order of their declaration.
class ParamsPanelTest : public ::testing::Test
{
protected:
    RecordingPanelView view;
    bool paramsChanged = false;
    bool mouseOffsetOnce = false;
    ParamsPanel panel{view, paramsChanged, mouseOffsetOnce};
};

TEST_F(ParamsPanelTest, OpensLockedAndDisablesTheWindowBehindIt)
{
    panel.ParamsButtonClick();
    EXPECT_TRUE(view.shown);
    EXPECT_FALSE(view.fieldsEnabled);
    EXPECT_TRUE(view.lockTicked);
    EXPECT_EQ(view.lockCaption, "Locked");
    EXPECT_FALSE(view.mainControlsEnabled);
    EXPECT_EQ(view.buttonCalls, QStringList{"1,1"});

    // The argument is the new state of the lock box, so false means unlock.
    panel.CheckBox1Click(false);
    EXPECT_TRUE(view.fieldsEnabled);
    EXPECT_EQ(view.lockCaption, "Unlocked");
    EXPECT_TRUE(paramsChanged);
    panel.LockPanelClick(); // the label flips the box
    EXPECT_FALSE(view.fieldsEnabled);
    EXPECT_EQ(view.lockCaption, "Locked");
    EXPECT_TRUE(paramsChanged); // an unlock counts even when locked again
}

// How the panel is closed, and whether it was unlocked, decide the restart question.
struct CloseCase
{
    const char* name;
    bool unlock;
    enum
    {
        ParamsButton,
        OkButton,
        Silent
    } by;
    bool asked;
};

class ParamsPanelClose : public ParamsPanelTest, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(ParamsPanelClose, AsksOnlyAfterAnUnlockAndNeverWhenClosedSilently)
{
    const CloseCase& c = GetParam();
    panel.ParamsButtonClick();
    // Locked again before the close, so a question can come just from the remembered unlock and
    // not from the state of the lock at that moment.
    if (c.unlock) {
        panel.CheckBox1Click(false);
        panel.CheckBox1Click(true);
    }
    // Drops the "1,1" recorded on opening; the check below then sees the calls made by the close
    // alone.
    view.buttonCalls.clear();
    switch (c.by) {
    case CloseCase::ParamsButton:
        panel.ParamsButtonClick();
        break;
    case CloseCase::OkButton:
        // True is the ordinary close, which may ask; false closes without a question even after an
        // unlock.
        panel.ParamsCloseClick(true);
        break;
    case CloseCase::Silent:
        panel.ParamsCloseClick(false);
        break;
    }
    EXPECT_EQ(view.questions, c.asked ? 1 : 0);
    EXPECT_FALSE(view.shown);
    EXPECT_TRUE(view.lockTicked);
    EXPECT_FALSE(view.fieldsEnabled);
    EXPECT_TRUE(view.mainControlsEnabled);
    EXPECT_EQ(view.buttonCalls, QStringList{"0,0"});
    // The close clears the flag, so an unlock does not cause a question at a later close.
    EXPECT_FALSE(paramsChanged);
    EXPECT_FALSE(view.closed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamsPanelClose,
    ::testing::Values(CloseCase{"LockedParamsButton", false, CloseCase::ParamsButton, false},
                      CloseCase{"LockedOk", false, CloseCase::OkButton, false},
                      CloseCase{"UnlockedParamsButton", true, CloseCase::ParamsButton, true},
                      CloseCase{"UnlockedOk", true, CloseCase::OkButton, true},
                      CloseCase{"UnlockedSilent", true, CloseCase::Silent, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParamsPanelTest, YesToTheRestartQuestionWipesThePassphrasesAndQuits)
{
    view.answerYes = true;
    panel.ParamsButtonClick();
    panel.CheckBox1Click(false);
    // Without this the entry from opening the panel would remain and the empty list expected below
    // could not be checked.
    view.buttonCalls.clear();
    panel.ParamsCloseClick(true);
    EXPECT_EQ(view.questions, 1);
    EXPECT_TRUE(view.wiped);
    EXPECT_TRUE(view.closed);
    EXPECT_TRUE(mouseOffsetOnce);
    EXPECT_TRUE(view.buttonCalls.isEmpty()); // the window is closing: nothing is re-enabled
}

TEST(ThrowKeyId, EachClickFlipsItAndTheWarningShowsExactlyWhileItIsOff)
{
    // The function keeps nothing between calls: it takes the present tick and returns the flipped
    // state, so the result of one click is passed to the next.
    const ThrowKeyIdState off = ThrowKeyID1Click(true);
    EXPECT_FALSE(off.ticked);
    EXPECT_EQ(off.option, "--no-throw-keyids");
    EXPECT_TRUE(off.warningShown);
    const ThrowKeyIdState on = ThrowKeyID1Click(off.ticked);
    EXPECT_TRUE(on.ticked);
    EXPECT_EQ(on.option, "--throw-keyids");
    EXPECT_FALSE(on.warningShown);
}

TEST(ParamFieldChecks, RefuseControlCharactersAndPortsOutOfRange)
{
    // These checks return an empty text for a good value and a notice for a bad one.
    const auto caption = QStringLiteral("News group name");
    EXPECT_TRUE(checkNoControlCharacters(caption, "alt.anonymous.messages").isEmpty());
    EXPECT_TRUE(checkNoControlCharacters(caption, QString::fromUtf8("gr\u00fcn.de")).isEmpty());
    // A line break matters most here: news commands end with CR LF, so "alt.x\r\nQUIT" would send
    // a second command. Tab, 0x7f and 0x01 are refused as well.
    for (const char* bad : {"alt.x\r\nQUIT", "a\tb", "a\x7f", "a\x01"}) {
        const QString notice = checkNoControlCharacters(caption, QString::fromLatin1(bad));
        EXPECT_TRUE(notice.contains("'News group name'")) << bad;
    }
    // Built from a QChar because a zero character would end a plain C string, and the check would
    // then see an empty name.
    EXPECT_TRUE(checkNoControlCharacters(caption, QString(QChar(0)) + "x").size() > 0);

    for (std::int64_t good : {1, 119, 563, 65535})
        EXPECT_TRUE(checkPort(good).isEmpty()) << good;
    // 4294967297 is 2^32 + 1 and would become 1, a valid port, if it were cut to 32 bits before
    // the check.
    for (std::int64_t bad : {0LL, -1LL, 65536LL, 4294967297LL})
        EXPECT_TRUE(checkPort(bad).contains("1 to 65535")) << bad;
}

// -- the panel on the real main window

class ParamsPanelOnForm : public test::FormFixture
{
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        open();
    }
    // Counts the restart questions answered since the start of the test, not since the last click,
    // so later checks include earlier closes.
    int restartQuestions() const
    {
        return int(std::count_if(
            box.answeredBoxes().begin(), box.answeredBoxes().end(),
            [](const AskedBox& b) { return b.message == QLatin1String(kRestartQuestion); }));
    }
};

TEST_F(ParamsPanelOnForm, OpensLockedAndLeavesOnlyItsOwnButtonUsable)
{
    QTest::mouseClick(form->ParamsButton, Qt::LeftButton);
    EXPECT_TRUE(form->ParamsPanel->isVisible());
    EXPECT_TRUE(form->ParamControls->isVisible());
    EXPECT_TRUE(form->CheckBox1->isChecked());
    EXPECT_EQ(form->LockPanel->text(), "Locked");
    EXPECT_FALSE(form->MaxMsgLen->isEnabled());
    // A sample of grids, text, panels and buttons from the window behind.
    const QWidget* blocked[] = {form->StringGrid1, form->Memo1, form->Panel1, form->GetHeadersOnly,
                                form->MintButton};
    for (const QWidget* w : blocked)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(form->ParamsButton->isEnabled());

    // The label does not change the fields directly but flips the box, so the box, caption and
    // fields have to agree afterwards.
    QTest::mouseClick(form->LockPanel, Qt::LeftButton); // the caption label unlocks too
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_EQ(form->LockPanel->text(), "Unlocked");
    EXPECT_TRUE(form->MaxMsgLen->isEnabled());

    // Answer "No": the program goes on with the window usable again.
    box.setNextAnswer(MsgBxAnswerSecond);
    QTest::mouseClick(form->ParamsClose, Qt::LeftButton);
    EXPECT_EQ(restartQuestions(), 1);
    EXPECT_FALSE(form->ParamsPanel->isVisible());
    EXPECT_TRUE(form->CheckBox1->isChecked());
    EXPECT_TRUE(form->Memo1->isEnabled());
    EXPECT_TRUE(form->GetHeadersOnly->isEnabled());
    EXPECT_TRUE(form->isVisible());
    // Answering "No" forgets the change, just as a silent close does.
    EXPECT_FALSE(form->clientState().ParamsChanged);
}

TEST_F(ParamsPanelOnForm, RestartQuestionOnlyAfterAnUnlockAndNotWhenClosedByAnOperation)
{
    // The first round opens and closes without an unlock, so no question may appear.
    QTest::mouseClick(form->ParamsButton, Qt::LeftButton);
    QTest::mouseClick(form->ParamsClose, Qt::LeftButton);
    EXPECT_EQ(restartQuestions(), 0);

    QTest::mouseClick(form->ParamsButton, Qt::LeftButton);
    form->CheckBox1->click();
    form->paramsPanel().closeSilently(); // as "Check for Messages" does before it starts
    EXPECT_EQ(restartQuestions(), 0);
    EXPECT_FALSE(form->ParamsPanel->isVisible());

    // Unlocked and locked again still asks; "Yes" quits through the normal close.
    QTest::mouseClick(form->ParamsButton, Qt::LeftButton);
    form->CheckBox1->click();
    form->CheckBox1->click();
    // The answer is set before the click because the question is asked and answered while the
    // click is being handled.
    box.setNextAnswer(MsgBxAnswerFirst);
    QTest::mouseClick(form->ParamsClose, Qt::LeftButton);
    // One question in the whole test: the two earlier closes added none.
    EXPECT_EQ(restartQuestions(), 1);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(ParamsPanelOnForm, SecretsAreMaskedAndNeverWrittenToTheIniFile)
{
    form->StaticSubjectEB->setText(QStringLiteral("my secret subject"));
    form->RetrieveUserPass->setText(QStringLiteral("user:pa55word"));
    // In password mode displayText gives the masking characters, so neither typed text may be
    // found in it. The context menu is off on both fields as well.
    for (QLineEdit* field : {form->StaticSubjectEB, form->RetrieveUserPass}) {
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(field->displayText().contains(QStringLiteral("secret")));
        EXPECT_FALSE(field->displayText().contains(QStringLiteral("pa55")));
        EXPECT_EQ(field->contextMenuPolicy(), Qt::NoContextMenu);
    }
    ASSERT_TRUE(form->saveSettings());
    const QByteArray ini = read(QStringLiteral("vesperline.ini"));
    // Makes sure something was stored; the checks below would also pass on an empty file.
    EXPECT_FALSE(ini.isEmpty());
    EXPECT_FALSE(ini.contains("my secret subject"));
    EXPECT_FALSE(ini.contains("pa55word"));
    EXPECT_FALSE(ini.contains("StaticSubjectEB"));
    EXPECT_FALSE(ini.contains("RetrieveUserPass_"));
}

TEST_F(ParamsPanelOnForm, TogglesAndFieldsAreKeptForTheNextStart)
{
    // Trigger flips an item, so the checks after the second open() depend on these five being off
    // at first.
    for (QAction* item : {form->AlwaysClearSignMessages1, form->EncryptWarning1,
                          form->RemoveHeaders1, form->Sign3, form->ThrowKeyID1})
        item->trigger();
    QTest::mouseClick(form->ParamsButton, Qt::LeftButton);
    // The fields are disabled while the panel is locked, and a disabled box ignores click(), so
    // the unlock has to come first.
    form->CheckBox1->click();
    form->ResetWMchk->click();
    form->DisableMsgCheck->click();
    QTest::mouseClick(form->XX, Qt::LeftButton);
    EXPECT_EQ(form->StunnelParamFile->text(), "rec-nntps.cfg");
    box.setNextAnswer(MsgBxAnswerSecond); // no restart now
    QTest::mouseClick(form->ParamsClose, Qt::LeftButton);
    form->close(); // the window's own close stores everything
    ASSERT_FALSE(form->isVisible());

    // Stands for the next start: the toggles and the file name must come back from what the close
    // stored.
    open();
    for (QAction* item : {form->AlwaysClearSignMessages1, form->EncryptWarning1,
                          form->RemoveHeaders1, form->Sign3, form->ThrowKeyID1})
        EXPECT_TRUE(item->isChecked()) << item->objectName().toStdString();
    EXPECT_TRUE(form->ResetWMchk->isChecked());
    EXPECT_TRUE(form->DisableMsgCheck->isChecked());
    EXPECT_EQ(form->StunnelParamFile->text(), "rec-nntps.cfg");
    EXPECT_EQ(form->gpgOptions().ThrowKeyIdsOpt, "--throw-keyids");
}

TEST_F(ParamsPanelOnForm, ThrowKeyIdWarningShowsExactlyWhileTheOptionIsOff)
{
    // The loop depends on this start: from off, clicks 1 and 3 turn the option on and clicks 2 and
    // 4 turn it off. It therefore ends with the warning visible, ready for the double click.
    ASSERT_FALSE(form->ThrowKeyID1->isChecked());
    for (int click = 1; click <= 4; ++click) {
        form->ThrowKeyID1->trigger();
        const bool on = click % 2 == 1;
        EXPECT_EQ(form->ThrowKeyID1->isChecked(), on);
        EXPECT_EQ(form->gpgOptions().ThrowKeyIdsOpt, on ? "--throw-keyids" : "--no-throw-keyids");
        EXPECT_EQ(form->WarnKeyID1->isVisible(), !on);
    }
    QTest::mouseDClick(form->WarnKeyID1, Qt::LeftButton); // hides it; the option stays off
    EXPECT_FALSE(form->WarnKeyID1->isVisible());
    EXPECT_FALSE(form->ThrowKeyID1->isChecked());
}

// A changed GnuPG path setting needs a restart: the buttons stay grey until the next enabling
// call; while the settings are being restored a change does nothing.
TEST_F(ParamsPanelOnForm, UserDefinedGnuPgPathsDisableTheButtonsOnlyOnceStarted)
{
    // False stands for the time in which settings are being restored, when setting the box must
    // leave the buttons alone.
    form->clientState().ActivatedOnce = false;
    form->UserDefGpgPaths->setChecked(true);
    EXPECT_TRUE(form->GetHeadersButton->isEnabled());

    form->clientState().ActivatedOnce = true;
    // The box was ticked above, so this is a real change; setting it to the value it already had
    // would send no signal.
    form->UserDefGpgPaths->setChecked(false);
    EXPECT_FALSE(form->GetHeadersButton->isEnabled());
    EXPECT_TRUE(form->CloseButton1->isEnabled()); // idle: Close and Params stay usable
    form->lifecycle().buttons().TempDisableBtns(false, false);
    EXPECT_TRUE(form->GetHeadersButton->isEnabled());
}

TEST_F(ParamsPanelOnForm, CheckForMessagesStaysDisabledWhileDecryptOnlyOrDisableMsgCheck)
{
    ActionButtons& buttons = form->lifecycle().buttons();
    struct Case
    {
        bool disableMsgCheck;
        bool decryptOnly;
    };
    // The case with both options off comes last, to show that the button becomes usable again. It
    // also leaves DisableMsgCheck unticked, so the click after the loop ticks it.
    for (const Case c : {Case{true, false}, Case{false, true}, Case{false, false}}) {
        form->DisableMsgCheck->setChecked(c.disableMsgCheck);
        form->DecryptOnly->setChecked(c.decryptOnly);
        // Called after both boxes are set, because this enabling call must respect them and not
        // simply switch each button on.
        buttons.TempDisableBtns(false, false);
        const bool usable = !c.disableMsgCheck && !c.decryptOnly;
        EXPECT_EQ(form->GetHeadersOnly->isEnabled(), usable);
        // The other button stays usable in each case: the two options hold back just the message
        // check.
        EXPECT_TRUE(form->GetHeadersButton->isEnabled());
    }
    // Ticking the box greys the button at once, before any enabling call.
    form->DisableMsgCheck->click();
    EXPECT_FALSE(form->GetHeadersOnly->isEnabled());
    // The button is marked by an italic font as well as being greyed.
    EXPECT_TRUE(form->GetHeadersOnly->font().italic());
}

} // namespace
} // namespace vl
