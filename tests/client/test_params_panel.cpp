/*
 * Checks the parameter panel's locking, unlocking and closing against a view that just stores what
 * it is told, so no widgets are needed. ParamsPanel receives the fixture's two flags and writes to
 * them, which lets the tests watch paramsChanged and mouseOffsetOnce from outside. A click goes
 * into the panel, and its effects come back as calls on the view. The closing tests open the panel
 * first, because what happens on closing depends on whether it was unlocked since then. The last
 * two tests stand apart: they feed plain values to the key-ID toggle and to the field checks.
 */
#include "option_toggles.h"
#include "param_field_checks.h"
#include "params_panel.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace vl {
namespace {

// Records what the panel does to the window; answers the restart question as told.
class RecordingPanelView : public ParamsPanelView
{
public:
    bool shown = false;
    // This and the next flags start at the opposite of what opening the panel must produce, so an
    // expectation cannot pass unless the panel really made the call.
    bool fieldsEnabled = true;
    bool lockTicked = false;
    QString lockCaption;
    bool mainControlsEnabled = true;
    bool answerYes = false;
    int questions = 0;
    bool wiped = false;
    bool closed = false;
    // One "keepPanel,disable" entry per TempDisableBtns call, in call order, so a test can check
    // both the arguments and the number of calls.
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
        // The bools are formatted as numbers: TempDisableBtns(true, true) is stored as "1,1" and
        // (false, false) as "0,0".
        buttonCalls << QStringLiteral("%1,%2").arg(keepPanel).arg(disable);
    }
    void enableParamsButton() override {}
    void hideStatusPanel() override {}
    void showLastWatermarkFromField() override {}
    bool askRestart(const QString& question) override
    {
        // The wording is checked here, inside the fake, so any test that reaches the question
        // checks it too.
        EXPECT_EQ(question, QLatin1String(kRestartQuestion));
        ++questions;
        return answerYes;
    }
    void wipePassphraseFields() override { wiped = true; }
    void closeMainWindow() override { closed = true; }
};

class ParamsPanelTest : public ::testing::Test
{
protected:
    RecordingPanelView view;
    bool paramsChanged = false;
    bool mouseOffsetOnce = false;
    // Declared last because it is built from the three members above; they are initialised before
    // it and destroyed after it.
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

    // The argument is the new state of the box: false means unticked, which unlocks the fields.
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

// ParamsPanelTest derives from the plain Test class, so the parameter access is mixed in here
// instead of through TestWithParam.
class ParamsPanelClose : public ParamsPanelTest, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(ParamsPanelClose, AsksOnlyAfterAnUnlockAndNeverWhenClosedSilently)
{
    const CloseCase& c = GetParam();
    panel.ParamsButtonClick();
    // Unlocks and locks again, so the panel is locked at closing time in every case. The question
    // must therefore follow from the unlock having happened, not from the current lock state.
    if (c.unlock) {
        panel.CheckBox1Click(false);
        panel.CheckBox1Click(true);
    }
    // Drops the "1,1" recorded on opening; the check below then demands exactly one call from the
    // closing itself.
    view.buttonCalls.clear();
    switch (c.by) {
    case CloseCase::ParamsButton:
        panel.ParamsButtonClick();
        break;
    case CloseCase::OkButton:
        panel.ParamsCloseClick(true);
        break;
    case CloseCase::Silent:
        panel.ParamsCloseClick(false);
        break;
    }
    // answerYes stays false here, so a question that is asked gets a no: the panel still closes
    // and the main window stays open.
    EXPECT_EQ(view.questions, c.asked ? 1 : 0);
    EXPECT_FALSE(view.shown);
    EXPECT_TRUE(view.lockTicked);
    EXPECT_FALSE(view.fieldsEnabled);
    EXPECT_TRUE(view.mainControlsEnabled);
    EXPECT_EQ(view.buttonCalls, QStringList{"0,0"});
    // The flag is cleared on each way of closing, the silent one included, so an old unlock cannot
    // raise the question next time.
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
    // Without this the entries from opening would hide whether closing made a call of its own.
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
    const ThrowKeyIdState off = ThrowKeyID1Click(true);
    EXPECT_FALSE(off.ticked);
    EXPECT_EQ(off.option, "--no-throw-keyids");
    EXPECT_TRUE(off.warningShown);
    // The current tick goes in as the argument and the next one comes back, so the second click
    // has to be fed the result of the first.
    const ThrowKeyIdState on = ThrowKeyID1Click(off.ticked);
    EXPECT_TRUE(on.ticked);
    EXPECT_EQ(on.option, "--throw-keyids");
    EXPECT_FALSE(on.warningShown);
}

TEST(ParamFieldChecks, RefuseControlCharactersAndPortsOutOfRange)
{
    const auto caption = QStringLiteral("News group name");
    EXPECT_TRUE(checkNoControlCharacters(caption, "alt.anonymous.messages").isEmpty());
    // Non-ASCII letters must pass: the check refuses control characters, not everything outside
    // ASCII.
    EXPECT_TRUE(checkNoControlCharacters(caption, QString::fromUtf8("gr\u00fcn.de")).isEmpty());
    // CR LF ends a command line in NNTP, so a group name holding it would be read as two commands.
    // Tab, 0x7F and 0x01 cover control characters that break no line.
    for (const char* bad : {"alt.x\r\nQUIT", "a\tb", "a\x7f", "a\x01"}) {
        const QString notice = checkNoControlCharacters(caption, QString::fromLatin1(bad));
        EXPECT_TRUE(notice.contains("'News group name'")) << bad;
    }
    // A zero character cannot be in the list above, since a C string ends at it; it is built from
    // a QChar instead.
    EXPECT_TRUE(checkNoControlCharacters(caption, QString(QChar(0)) + "x").size() > 0);

    for (std::int64_t good : {1, 119, 563, 65535})
        EXPECT_TRUE(checkPort(good).isEmpty()) << good;
    // 4294967297 is 2^32 + 1 and would turn into the valid port 1 if cut to 32 bits, so the range
    // check has to see the full 64-bit value.
    for (std::int64_t bad : {0LL, -1LL, 65536LL, 4294967297LL})
        EXPECT_TRUE(checkPort(bad).contains("1 to 65535")) << bad;
}

} // namespace
} // namespace vl
