/*
 * Checks how passphrases are asked for, tested, kept and dropped. The first tests drive the
 * session prompt, the menu item and the all-messages answer through callbacks that log events, so
 * that the order of the steps can be compared as a list. The later ones use real gpg and the real
 * window, with message boxes answered from a queue and pauses caught by a hook. What they share is
 * ClientState: SessionPassphrase keeps its value until another is accepted or it is dropped, while
 * DecryptPassphrase also takes refused entries.
 */
#include "credential_store.h"
#include "gpg/gpg_locator.h"
#include "gpg/passphrases.h"
#include "gpg_test_home.h"
#include "gpg_window_fixture.h"
#include "modal_msgbox.h"
#include "msgbox_kinds.h"
#include "pause.h"
#include "process/process_runner.h"
#include "process/scrub.h"
#include "recording_runner.h"
#include "startup/program_folder.h"
#include "termination.h"
#include "ui/gpg_startup.h"
#include "ui/main_window.h"
#include "ui/passphrase_panel.h"

#include <QAction>
#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace vl {
namespace {

using test::GpgTestHome;
using test::GpgTestKeys;
using test::kUserPassphrase;

// -- the session prompt over scripted answers

struct PromptScript
{
    // Used up in order, one entry per prompt. A prompt beyond the last entry would run past the
    // end of the list, so a script has to cover every question it provokes.
    QList<std::pair<bool, QString>> answers; // first button?, text
    QString error;                           // the test cannot run gpg
    // The program is asked to end while the prompt waits ("ask") or while gpg runs ("test").
    QString endDuring = {};
};

// Runs one prompt against a script and returns the events in the order they happened. The
// callbacks write to locals here by reference, so the prompt has to finish before this returns.
// The completes argument is the result expected of AskSessionPassphrase.
QStringList runPrompt(ClientState& state, const PromptScript& script, bool completes = true)
{
    QStringList events;
    qsizetype next = 0;
    SessionPromptCalls calls;
    calls.ask = [&](const QString& prompt, QString& entered) {
        events.append(QStringLiteral("ask ") + prompt);
        const auto& answer = script.answers.at(next++);
        entered = answer.second;
        // The request is raised inside the callback, so the prompt finds it on return, together
        // with an answer that might otherwise look valid.
        if (script.endDuring == QLatin1String("ask"))
            requestTermination();
        return answer.first;
    };
    calls.test = [&](const QString& passphrase) {
        events.append(QStringLiteral("test ") + passphrase);
        if (script.endDuring == QLatin1String("test"))
            requestTermination();
        // Only the exact text "right" is accepted. The script's error is passed along whatever was
        // typed, which is why the failing case types "right?", an entry that is not accepted
        // either.
        return PassphraseTest{passphrase == QLatin1String("right"), script.error};
    };
    calls.notice = [&](const QString& text) { events.append(QStringLiteral("notice ") + text); };
    calls.errorBox = [&](const QString& text) { events.append(QStringLiteral("error ") + text); };
    calls.showInvalidPassphrase = [&] { events.append(QStringLiteral("invalid")); };
    calls.tempDisableBtns = [&](bool keep, bool disable) {
        // The two flags are logged as 1 or 0, in the order keep, disable.
        events.append(QStringLiteral("buttons %1 %2").arg(keep).arg(disable));
    };
    calls.setSessionPassphraseTicked = [&](bool ticked) {
        events.append(QStringLiteral("ticked %1").arg(ticked));
    };
    calls.setDecryptOnClickEnabled = [&](bool enabled) {
        events.append(QStringLiteral("decrypt on click %1").arg(enabled));
    };
    calls.removeOperationFiles = [&] { events.append(QStringLiteral("files removed")); };
    EXPECT_EQ(AskSessionPassphrase(state, QStringLiteral("My Key"), calls), completes);
    // Shows that no scripted answer was left over, which would mean that the prompt stopped too
    // early.
    EXPECT_EQ(next, script.answers.size());
    // The request outlives the prompt; left standing, it would make the next scripted prompt look
    // abandoned from the start.
    clearTerminationRequest();
    return events;
}

TEST(SessionPrompt, AsksUntilAcceptedOrCancelled)
{
    const QString ask = QStringLiteral("ask Session passphrase for key 'My Key':");
    struct Case
    {
        const char* name;
        PromptScript script;
        QString keptBefore;
        QStringList events;
        QString kept;
    };
    // A refusal shows the invalid panel, turns decrypt on click off and asks again, while a gpg
    // that cannot be run ends the prompt after one error, with no second question and no files
    // removed. In the third case "wrong" is refused and the next prompt cancelled, so the tick
    // goes but "from the panel" is still kept: a cancel does not clear an earlier value.
    const Case cases[] = {
        {"accepted at once",
         {{{true, "right"}}, {}},
         "",
         {"buttons 1 1", ask, "test right", "ticked 1", "decrypt on click 1", "buttons 0 0"},
         "right"},
        {"refused, then accepted",
         {{{true, "wrong"}, {true, "right"}}, {}},
         "old",
         {"buttons 1 1", ask, "test wrong", "invalid", "decrypt on click 0", ask, "test right",
          "ticked 1", "decrypt on click 1", "buttons 0 0"},
         "right"},
        {"refused, then cancelled: a value kept before stays",
         {{{true, "wrong"}, {false, "typed"}}, {}},
         "from the panel",
         {"buttons 1 1", ask, "test wrong", "invalid", "decrypt on click 0", ask, "ticked 0",
          "decrypt on click 0", "notice C*Session passphrase canceled.", "files removed",
          "buttons 0 0"},
         "from the panel"},
        {"gpg cannot be run",
         {{{true, "right?"}}, "Could not execute command line!"},
         "",
         {"buttons 1 1", ask, "test right?", "error Could not execute command line!", "ticked 0",
          "decrypt on click 0", "buttons 0 0"},
         ""},
    };
    for (const Case& c : cases) {
        ClientState state;
        state.SessionPassphrase = c.keptBefore;
        EXPECT_EQ(runPrompt(state, c.script), c.events) << c.name;
        EXPECT_EQ(state.SessionPassphrase, c.kept) << c.name;
    }
}

// Asked to end, the prompt asks nothing more and tells nothing, but still cleans up and leaves
// the buttons idle, so that the close goes on; the tick stays for the next start.
TEST(SessionPrompt, IsAbandonedWithoutABoxWhenTheProgramIsAskedToEnd)
{
    const QString ask = QStringLiteral("ask Session passphrase for key 'My Key':");
    struct Case
    {
        const char* name;
        PromptScript script;
        QStringList events;
    };
    // Compared with a cancel, these lists have no "ticked 0" and no notice, and they end in
    // "buttons 0 1" instead of "buttons 0 0". The second case answers with the right passphrase,
    // yet no "test right" follows: the request is looked at before the answer is.
    const Case cases[] = {
        {"while the prompt waits: the box closed by the request is no cancel",
         {{{false, ""}}, {}, QStringLiteral("ask")},
         {"buttons 1 1", ask, "files removed", "buttons 0 1"}},
        {"while the prompt waits, even with an answer",
         {{{true, "right"}}, {}, QStringLiteral("ask")},
         {"buttons 1 1", ask, "files removed", "buttons 0 1"}},
        {"while gpg tests a wrong one: no red panel, no new prompt",
         {{{true, "wrong"}}, {}, QStringLiteral("test")},
         {"buttons 1 1", ask, "test wrong", "files removed", "buttons 0 1"}},
    };
    for (const Case& c : cases) {
        ClientState state;
        // False marks an abandoned prompt. A cancel and a gpg that cannot be run both return true
        // in the table above, so a caller cannot read true as "a passphrase is kept".
        EXPECT_EQ(runPrompt(state, c.script, false), c.events) << c.name;
        EXPECT_TRUE(state.SessionPassphrase.isEmpty()) << c.name;
    }
}

TEST(SessionMenuItem, DropsAKeptPassphraseOrAsksForOne)
{
    ClientState state;
    state.SessionPassphrase = QStringLiteral("kept");
    // Stands in for the menu item's tick, read and written through the callbacks. The first click
    // finds it set and drops the passphrase without asking; the second finds it cleared and asks.
    bool ticked = true;
    QStringList events;
    SessionMenuCalls calls;
    calls.isTicked = [&] { return ticked; };
    calls.setTicked = [&](bool t) { ticked = t; };
    calls.setDecryptOnClickEnabled = [&](bool e) {
        events.append(QStringLiteral("doc %1").arg(e));
    };
    calls.ask = [&] { events.append(QStringLiteral("ask")); };
    KeepPasswordSession1Click(state, calls);
    EXPECT_TRUE(state.SessionPassphrase.isEmpty());
    EXPECT_FALSE(ticked);
    KeepPasswordSession1Click(state, calls);
    // One "doc 0" for the two clicks: dropping turns decrypt on click off, and the asking click
    // leaves that to the prompt.
    EXPECT_EQ(events, (QStringList{"doc 0", "ask"}));
}

TEST(AllMessagesAnswer, AcceptedItIsBothPassphrasesRefusedItIsKeptForNothing)
{
    struct Case
    {
        const char* name;
        QString entered;
        QStringList events;
        QString decrypt;
        QString session;
    };
    // The two passphrases start with different values, so each row shows which one was written.
    // After "wrong", the entry has replaced "earlier" as the decrypt passphrase, but the session
    // passphrase is still "before". Only acceptance writes both and hides the panel. When gpg
    // cannot be run there is an error box and no red refusal.
    const Case cases[] = {
        {"accepted", "right", {"hide"}, "right", "right"},
        {"refused", "wrong", {"refusal"}, "wrong", "before"},
        {"empty: decrypt-only mode ends first", "", {"untick", "refusal"}, "", "before"},
        {"gpg cannot be run", "gpg?", {"error Could not execute command line!"}, "gpg?", "before"},
    };
    for (const Case& c : cases) {
        ClientState state;
        state.SessionPassphrase = QStringLiteral("before");
        state.DecryptPassphrase = QStringLiteral("earlier");
        QStringList events;
        AllMessagesCalls calls;
        calls.test = [](const QString& p) {
            // The error text is filled in for "gpg?" alone. "wrong" and the empty entry come back
            // as plain refusals.
            return PassphraseTest{p == QLatin1String("right"),
                                  p == QLatin1String("gpg?") ? couldNotExecuteText() : QString()};
        };
        calls.untickDecryptOnly = [&] { events.append(QStringLiteral("untick")); };
        calls.hidePanel = [&] { events.append(QStringLiteral("hide")); };
        calls.showRefusal = [&] { events.append(QStringLiteral("refusal")); };
        // Logged without a prefix. No row expects a notice, so one would make the comparison fail.
        calls.notice = [&](const QString& t) { events.append(t); };
        calls.errorBox = [&](const QString& t) { events.append(QStringLiteral("error ") + t); };
        PassphraseOK2Click(state, c.entered, calls);
        EXPECT_EQ(events, c.events) << c.name;
        EXPECT_EQ(state.DecryptPassphrase, c.decrypt) << c.name;
        EXPECT_EQ(state.SessionPassphrase, c.session) << c.name;
    }
}

// -- with real gpg and the real window

using test::RecordingRunner;

// Adds a direct call of the passphrase test to the window fixture, using the gpg options of the
// form and the fingerprint of a named test key.
class PassphrasesWithGpg : public test::GpgWindowTest
{
protected:
    PassphraseTest test(const QString& passphrase, const char* key = "user")
    {
        return TestSavePrimPW(clientGpgSettings(form->gpgOptions()),
                              GpgTestKeys::get()->key(key).fingerprint, passphrase,
                              home.programFolder());
    }
};

TEST_F(PassphrasesWithGpg, TheTestProvesThePassphraseEvenRightAfterTheRightOne)
{
    QStringList scrubbed;
    // The observer captures a local list by reference, so the previous one has to be put back
    // before the test ends.
    const ScrubPassObserver previous = setScrubPassObserver([&](const QString& file, int pass) {
        // Noting a file at one fixed pass gives one entry per scrubbing instead of one for each
        // pass.
        if (pass == 3)
            scrubbed.append(QFileInfo(file).fileName());
    });
    EXPECT_TRUE(test(QLatin1String(kUserPassphrase)).accepted);
    // Comes directly after a success on purpose. gpg-agent can cache a passphrase, and a test
    // answered from its cache would accept this wrong one and the empty one that follows.
    EXPECT_FALSE(test(QStringLiteral("wrong")).accepted);
    EXPECT_FALSE(test(QString()).accepted);
    EXPECT_TRUE(test(QLatin1String(kUserPassphrase)).accepted);
    // A key without a passphrase takes any text.
    EXPECT_TRUE(test(QStringLiteral("anything"), "twin1").accepted);
    EXPECT_TRUE(test(QString(), "twin1").accepted);
    // No key named: nothing is signed with whatever key gpg would take.
    EXPECT_FALSE(TestSavePrimPW(clientGpgSettings(form->gpgOptions()), QString(),
                                QLatin1String(kUserPassphrase), home.programFolder())
                     .accepted);
    setScrubPassObserver(previous);
    // The test works by signing a scratch file, so the text and its signature must both be
    // overwritten and then be gone, after refusals as well as after successes.
    EXPECT_TRUE(scrubbed.contains(QStringLiteral("sign.txt")));
    EXPECT_TRUE(scrubbed.contains(QStringLiteral("sign.sig")));
    for (const char* name : {"sign.txt", "sign.sig"})
        EXPECT_FALSE(QFile::exists(home.programFolder() + QLatin1String(name))) << name;
}

TEST_F(PassphrasesWithGpg, TheSessionPromptRefusesAWrongPassphraseAndKeepsTheRightOne)
{
    RecordingRunner runner;
    bool invalidShown = false;
    // The panel is up only during the pause, so it has to be looked at from inside the hook.
    // isHidden() gives the widget's own state, whereas isVisible() is also false when the window
    // around it is not shown.
    onPause = [&] { invalidShown = !form->InvalidPph->isHidden(); };
    // Queued answers are taken in order: the first prompt gets the wrong text and the second the
    // right one.
    box.setNextAnswer(MsgBxAnswerFirst, QStringLiteral("wrong one"));
    box.setNextAnswer(MsgBxAnswerFirst, QLatin1String(kUserPassphrase));

    EXPECT_TRUE(form->passphraseControls().AskSessionPassphrase());
    ASSERT_EQ(box.answeredBoxes().size(), 2);
    EXPECT_EQ(box.answeredBoxes()[0].kind, MsgBxEntry);
    EXPECT_EQ(box.answeredBoxes()[0].message,
              QStringLiteral("Session passphrase for key 'Vesper User':"));
    EXPECT_TRUE(invalidShown);
    EXPECT_EQ(pauses, QList<int>{2000});
    EXPECT_TRUE(form->InvalidPph->isHidden());
    EXPECT_EQ(form->clientState().SessionPassphrase, QLatin1String(kUserPassphrase));
    EXPECT_TRUE(form->KeepPasswordSession1->isChecked());
    EXPECT_TRUE(form->DecryptyOnClick1->isEnabled());
    // One pair for both prompts: the buttons stay disabled through the refusal instead of being
    // freed between the questions.
    EXPECT_EQ(buttonCalls, (QStringList{"1 1", "0 0"}));
    expectNowhere(QLatin1String(kUserPassphrase), runner);
    // The refused text is looked for as well, since a mistyped entry can be close to the real
    // passphrase.
    expectNowhere(QStringLiteral("wrong one"), runner);

    // The menu item drops it again.
    form->KeepPasswordSession1->trigger();
    EXPECT_TRUE(form->clientState().SessionPassphrase.isEmpty());
    EXPECT_FALSE(form->KeepPasswordSession1->isChecked());
    EXPECT_FALSE(form->DecryptyOnClick1->isEnabled());
}

TEST_F(PassphrasesWithGpg, ACancelledPromptRemovesTheTenFilesAndSaysSo)
{
    // The files have to exist beforehand; otherwise their absence at the end would prove nothing.
    for (const QString& name : operationFileNames())
        write(name, "left by some operation");
    // Sets the starting tick. setChecked() does not emit triggered(), unlike the trigger() call
    // further down.
    form->KeepPasswordSession1->setChecked(false);
    // Switched on and ticked so that the cancel has something to undo; both are expected to be off
    // afterwards.
    form->DecryptyOnClick1->setEnabled(true);
    form->DecryptyOnClick1->setChecked(true);
    // The second button cancels the prompt, and the next answer closes the notice that reports it.
    box.setNextAnswer(MsgBxAnswerSecond);
    box.setNextAnswer(MsgBxAnswerFirst);
    QStringList scrubbed;
    const ScrubPassObserver previous = setScrubPassObserver([&](const QString& file, int pass) {
        if (pass == 3)
            scrubbed.append(QFileInfo(file).fileName());
    });

    form->KeepPasswordSession1->trigger(); // unticked: asks
    setScrubPassObserver(previous);
    // Comparing whole lists also fixes the order and shows that no file was scrubbed twice.
    EXPECT_EQ(scrubbed, operationFileNames()); // each scrubbed before it went
    ASSERT_EQ(box.answeredBoxes().size(), 2);
    EXPECT_EQ(box.answeredBoxes()[1].kind, MsgBxNotice);
    EXPECT_EQ(box.answeredBoxes()[1].message, QStringLiteral("C*Session passphrase canceled."));
    for (const QString& name : operationFileNames())
        EXPECT_FALSE(QFile::exists(home.programFolder() + name)) << name.toStdString();
    EXPECT_EQ(operationFileNames().size(), 10);
    EXPECT_FALSE(form->KeepPasswordSession1->isChecked());
    EXPECT_FALSE(form->DecryptyOnClick1->isEnabled());
    EXPECT_FALSE(form->DecryptyOnClick1->isChecked());
    EXPECT_TRUE(form->clientState().SessionPassphrase.isEmpty());
}

TEST_F(PassphrasesWithGpg, TheAllMessagesPanelRefusesInRedAndTakesEnterAsOK)
{
    RecordingRunner runner;
    // Needed for the isVisible() checks below, which are false for any widget in a window that is
    // not shown.
    form->show();
    form->DecryptOnly->setChecked(true);
    ASSERT_TRUE(form->PassphrasePanel2->isVisible());
    EXPECT_FALSE(form->ParamsButton->isEnabled());
    EXPECT_TRUE(form->DisableMsgCheck->isChecked());
    EXPECT_FALSE(form->DisableMsgCheck->isEnabled());
    // isHidden() is false here although nothing of the panel can be seen: it has been shown
    // itself, but its parent has not.
    EXPECT_FALSE(form->Panel2->isHidden()); // inside the closed Params panel

    QString labelDuringPause;
    QString entryStyleDuringPause;
    // Label and colours are put back after the pause, so the refused look can be read only from
    // inside the hook.
    onPause = [&] {
        labelDuringPause = form->EnterPassphraseLabel2->text();
        entryStyleDuringPause = form->MaskEdit2->styleSheet();
    };
    QTest::keyClicks(form->MaskEdit2, QStringLiteral("not it"));
    // One asterisk for each of the six characters in "not it", the space included.
    EXPECT_EQ(form->MaskEdit2->displayText(), QStringLiteral("******"));
    // The main Return key is used here and the keypad's Enter for the second entry, which are
    // different key codes in Qt; both have to act as OK.
    QTest::keyClick(form->MaskEdit2, Qt::Key_Return);
    EXPECT_EQ(labelDuringPause, QStringLiteral("Invalid passphrase."));
    EXPECT_TRUE(entryStyleDuringPause.contains(QStringLiteral("background-color: #ff0000")));
    EXPECT_TRUE(entryStyleDuringPause.contains(QStringLiteral("color: #ffff00")));
    EXPECT_EQ(pauses, QList<int>{2000});
    EXPECT_EQ(form->EnterPassphraseLabel2->text(),
              QStringLiteral("Enter Passphrase to decrypt all messages:"));
    EXPECT_TRUE(
        form->MaskEdit2->styleSheet().contains(QStringLiteral("background-color: #ffffff")));
    EXPECT_TRUE(form->MaskEdit2->text().isEmpty());
    EXPECT_TRUE(form->PassphrasePanel2->isVisible());
    // The refused text is held as the decrypt passphrase, as in the scripted "refused" row, and is
    // replaced by the next entry.
    EXPECT_EQ(form->clientState().DecryptPassphrase, QStringLiteral("not it"));

    QTest::keyClicks(form->MaskEdit2, QLatin1String(kUserPassphrase));
    QTest::keyClick(form->MaskEdit2, Qt::Key_Enter);
    EXPECT_FALSE(form->PassphrasePanel2->isVisible());
    EXPECT_TRUE(form->MaskEdit2->text().isEmpty());
    EXPECT_EQ(form->clientState().DecryptPassphrase, QLatin1String(kUserPassphrase));
    EXPECT_EQ(form->clientState().SessionPassphrase, QLatin1String(kUserPassphrase));
    EXPECT_FALSE(form->KeepPasswordSession1->isChecked()); // kept without the tick
    EXPECT_TRUE(form->DecryptOnly->isChecked());
    EXPECT_FALSE(form->ParamsButton->isEnabled()); // back only with the mode's end
    expectNowhere(QLatin1String(kUserPassphrase), runner);
    expectNowhere(QStringLiteral("not it"), runner);

    // Leaving the mode gives the controls back, but the message check stays ticked: entering the
    // mode ticked it and the end does not undo that.
    form->DecryptOnly->setChecked(false);
    EXPECT_TRUE(form->ParamsButton->isEnabled());
    EXPECT_TRUE(form->DisableMsgCheck->isEnabled());
    EXPECT_TRUE(form->DisableMsgCheck->isChecked());
    EXPECT_TRUE(form->Panel2->isHidden());

    // Held as the session passphrase now, so the mode starts without the panel.
    form->clientState().DecryptPassphrase.clear();
    form->DecryptOnly->setChecked(true);
    EXPECT_FALSE(form->PassphrasePanel2->isVisible());
    EXPECT_EQ(form->clientState().DecryptPassphrase, QLatin1String(kUserPassphrase));
}

TEST_F(PassphrasesWithGpg, ThePanelsCancelAndAnEmptyOKEndDecryptOnlyMode)
{
    form->show();
    form->DecryptOnly->setChecked(true);
    form->ShowPassphrase2->setChecked(true);
    EXPECT_EQ(form->MaskEdit2->echoMode(), QLineEdit::Normal);
    // Shown, a refused answer turns red in the shown size.
    QString styleDuringPause;
    // The red style must be built for the entry as it is shown at that moment. A style made for
    // the masked entry would change the font size during the pause.
    onPause = [&] { styleDuringPause = form->MaskEdit2->styleSheet(); };
    QTest::keyClicks(form->MaskEdit2, QStringLiteral("refused"));
    EXPECT_EQ(form->MaskEdit2->displayText(), QStringLiteral("refused"));
    QTest::keyClick(form->MaskEdit2, Qt::Key_Return);
    EXPECT_TRUE(styleDuringPause.contains(QStringLiteral("background-color: #ff0000")));
    EXPECT_TRUE(styleDuringPause.contains(QStringLiteral("font-size: 8pt")));
    EXPECT_TRUE(form->MaskEdit2->styleSheet().contains(QStringLiteral("font-size: 8pt")));

    QTest::keyClicks(form->MaskEdit2, QStringLiteral("typed"));
    // Cancel clears more than the entry: the decrypt passphrase, which still held "refused" from
    // the attempt above, is emptied too.
    form->PassphraseCancel2->click();
    EXPECT_FALSE(form->DecryptOnly->isChecked());
    EXPECT_FALSE(form->PassphrasePanel2->isVisible());
    EXPECT_TRUE(form->MaskEdit2->text().isEmpty());
    EXPECT_TRUE(form->clientState().DecryptPassphrase.isEmpty());

    form->DecryptOnly->setChecked(true);
    // Every start of the mode masks the entry again.
    EXPECT_FALSE(form->ShowPassphrase2->isChecked());
    EXPECT_EQ(form->MaskEdit2->echoMode(), QLineEdit::Password);
    // The entry is empty, so OK unticks decrypt-only mode before it shows the refusal. Without
    // that step the panel would stay open, as it does after a wrong passphrase.
    form->PassphraseOK2->click();
    EXPECT_FALSE(form->DecryptOnly->isChecked());
    EXPECT_FALSE(form->PassphrasePanel2->isVisible());
    EXPECT_TRUE(form->ParamsButton->isEnabled());
}

} // namespace
} // namespace vl
