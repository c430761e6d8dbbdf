/*
 * Runs one set of tests over two windows, TForm2 for sent and TForm3 for received messages, both
 * used through MessageRecordWindow. A Twin holds the texts and the record in which they differ. A
 * test writes the record file into a temporary program folder, opens the window, clicks, and then
 * compares the memo, the file and the work area. Answers to boxes are queued before the action
 * that asks. The pause function is replaced by one that notes the window's state and can run a
 * hook in the middle of a scrub.
 */
#include "file_helpers.h"
#include "modal_msgbox.h"
#include "msgbox_kinds.h"
#include "pause.h"
#include "qt_printers.h"
#include "startup/program_folder.h"
#include "ui/action_buttons.h"
#include "ui/received_messages_window.h"
#include "ui/sent_messages_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace vl::test {
namespace {

const char kSentRecord[] = "MESSAGE SENT: 01/02/2026 10:00:00\r\n"
                           "To: a@example.org\r\n"
                           "\r\n"
                           "first body\r\n";
const char kReceivedRecord[] =
    "Download date: 01/02/2026 10:00:00\r\n"
    "Msg#: 100\r\n"
    "-----BEGIN PGP MESSAGE-----\r\n"
    "Version: GnuPG v2\r\n"
    "\r\n"
    "hQEMA00000000000000000000000000000000000\r\n" // wrapped
    "111111111111111111111111\r\n"
    "2222222222222222222222222222222222222222222222222222222222222222\r\n"
    "33333333333333333333\r\n"
    "=abcd\r\n"
    "-----END PGP MESSAGE-----\r\n";

// What differs between the two windows. The texts are compared exactly, including leading blanks
// and the "C*" prefix, so a change in the window's wording has to be repeated in the table.
struct Twin
{
    const char* what;
    // Selects the window class, the file name and, in several tests, the expected outcome.
    bool sent;
    const char* record;
    const char* caption;
    const char* hint;
    const char* clearAllQuestion;
    const char* scrubQuestion;
    const char* missingNotice;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Twin.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const Twin& t, std::ostream* os)
{
    *os << t.what;
}

const Twin kTwins[] = {
    {"Sent Messages", true, kSentRecord, "Sent Messages",
     "Double click on any part of a message to transfer.", "C*Clear all messages?",
     "C*Scrub the 'Sent Messages' file?", "/System/SentMsgs.txt not found - scrub canceled!"},
    {"Received Messages", false, kReceivedRecord, "Received Messages",
     "Double click on PGP line to transfer.", "                     Clear all messages?",
     "C*Scrub the 'Received Messages' file?",
     "/System/ReceivedMsgs.txt not found - scrub canceled!"},
};

// Gives each test a new program folder, work area, message box and window of the kind named by the
// parameter.
class RecordWindow : public ::testing::TestWithParam<Twin>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Set before the window is made and before path is built, so that both refer to the
        // temporary folder.
        setProgramFolder(dir.path());
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("System")));
        // The lambda holds the fixture's address, so TearDown() must put the former function back
        // before the fixture goes.
        previousPause = setPauseFunction([this](int ms) { onPause(ms); });
        if (GetParam().sent)
            window = std::make_unique<TForm2>(&workArea, &box);
        else
            window = std::make_unique<TForm3>(&workArea, &box);
        // Built from programFolder() and not from dir.path(), because the file name is appended
        // without a separating slash.
        path = programFolder() + (GetParam().sent ? QStringLiteral("System/SentMsgs.txt")
                                                  : QStringLiteral("System/ReceivedMsgs.txt"));
        // A known text makes it visible whether a transfer replaced the work area or left it
        // alone.
        workArea.setPlainText(QStringLiteral("the user's own text"));
    }
    void TearDown() override
    {
        // The window was given the addresses of workArea and box, so it is destroyed while both
        // still exist.
        window.reset();
        setPauseFunction(previousPause);
    }

    // The state of the window at the moment of a pause, which is over by the time the click
    // returns to the test.
    struct PauseSeen
    {
        int ms;
        bool panelShown;
        QString panelText;
        // True if at least one of the two buttons is enabled, so false means that both are
        // disabled.
        bool buttonsEnabled;
    };
    void onPause(int ms)
    {
        pauses.push_back({ms, window->statusPanel->isVisible(), window->statusPanel->text(),
                          window->scrubButton->isEnabled() || window->closeButton->isEnabled()});
        // The hook runs after the state has been noted, so its clicks cannot change the entry for
        // the same pause.
        if (duringPause)
            duringPause();
    }

    void openWindow()
    {
        window->show();
        // The double-click helper needs real coordinates, so the window has to be on screen first.
        // A failed assertion here leaves this helper but not the calling test.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Lines count from 0. They are text blocks, which equal the visible lines as long as the memo
    // does not wrap. cursorRect() already gives viewport coordinates, the ones the click needs.
    void doubleClickLine(int line)
    {
        QTextCursor at(window->Memo1->document()->findBlockByNumber(line));
        QTest::mouseDClick(window->Memo1->viewport(), Qt::LeftButton, {},
                           window->Memo1->cursorRect(at).center());
    }
    AskedBox lastBox() const
    {
        // An empty AskedBox stands for "nothing asked", so a wrong expectation fails by comparison
        // instead of reading from an empty list.
        return box.answeredBoxes().isEmpty() ? AskedBox{} : box.answeredBoxes().constLast();
    }

    QTemporaryDir dir;
    QString path;
    QPlainTextEdit workArea;
    TMsgBxDlg1 box;
    std::unique_ptr<MessageRecordWindow> window;
    PauseFunction previousPause;
    std::vector<PauseSeen> pauses;
    std::function<void()> duringPause;
};

TEST_P(RecordWindow, ShowsItsRecordWithCaptionHintAndPlace)
{
    const Twin& t = GetParam();
    writeAll(path, t.record);
    openWindow();
    EXPECT_EQ(window->windowTitle(), QLatin1String(t.caption));
    EXPECT_EQ(window->size(), QSize(774, 483));
    EXPECT_EQ(window->Label1->text(), QLatin1String(t.hint));
    EXPECT_EQ(window->Memo1->toPlainText(), QString::fromLatin1(t.record).replace("\r\n", "\n"));
    EXPECT_EQ(window->Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_FALSE(window->statusPanel->isVisible());
    // Widgets are looked up by object name, and the names differ between the two windows.
    const QStringList names = t.sent
                                  ? QStringList{"SentScrubButton", "CloseButton2", "SentMsgPanel"}
                                  : QStringList{"RecvScrubButton", "CloseButton3", "RecvMsgPanel"};
    for (const QString& name : names)
        EXPECT_NE(window->findChild<QWidget*>(name), nullptr) << name.toStdString();
}

TEST_P(RecordWindow, ReloadsItsFileWhenOpenedButNotWhenActivatedAgain)
{
    writeAll(path, GetParam().record);
    openWindow();
    window->Memo1->setPlainText(QStringLiteral("edited by the user"));
    writeAll(path, "changed on disk\r\n");

    // A box of its own that closes activates the window again: nothing is thrown away.
    QEvent activate(QEvent::WindowActivate);
    // The event is sent directly, so the test does not depend on the window system really moving
    // the focus. The memo must keep the user's edit although the file has changed.
    QApplication::sendEvent(window.get(), &activate);
    // The second answer declines the clearing, leaving the box's opening and closing as the only
    // thing that happened.
    box.setNextAnswer(MsgBxAnswerSecond);
    window->ClearAll1->trigger();
    EXPECT_EQ(window->Memo1->toPlainText(), QStringLiteral("edited by the user"));

    // Hiding and showing again counts as an opening, and that is when the file is read.
    window->hide();
    openWindow();
    EXPECT_EQ(window->Memo1->toPlainText(), QStringLiteral("changed on disk\n"));

    // A file that has gone leaves the memo as it was.
    window->hide();
    // With no file to read the reload does nothing, so the text of the last successful load
    // remains.
    ASSERT_TRUE(QFile::remove(path));
    openWindow();
    EXPECT_EQ(window->Memo1->toPlainText(), QStringLiteral("changed on disk\n"));
}

TEST_P(RecordWindow, ADoubleClickOnALineThatCannotStartATransferIsRefused)
{
    writeAll(path, GetParam().record);
    openWindow();
    box.setNextAnswer(MsgBxAnswerFirst);
    doubleClickLine(0);
    EXPECT_EQ(window->caretLine(), 0);
    EXPECT_EQ(lastBox().kind, MsgBxNotice);
    EXPECT_EQ(lastBox().message,
              GetParam().sent ? QStringLiteral("C*Must click on a line other than\n"
                                               "             'MESSAGE SENT:'")
                              : QStringLiteral("              Must click on a line containing\n"
                                               "             '-----BEGIN PGP MESSAGE-----'"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(workArea.toPlainText(), QStringLiteral("the user's own text"));
}

TEST_P(RecordWindow, ADoubleClickMovesTheMessageIntoTheWorkAreaAndCloses)
{
    writeAll(path, GetParam().record);
    openWindow();
    doubleClickLine(GetParam().sent ? 1 : 2);
    EXPECT_TRUE(box.answeredBoxes().isEmpty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Accepted);
    // The heading lines are gone and so is the last line end. In the received message the two
    // halves of the cut data line come out as one.
    EXPECT_EQ(workArea.toPlainText(),
              GetParam().sent ? QStringLiteral("To: a@example.org\n\nfirst body")
                              : QStringLiteral("-----BEGIN PGP MESSAGE-----\n"
                                               "Version: GnuPG v2\n"
                                               "\n"
                                               "hQEMA00000000000000000000000000000000000"
                                               "111111111111111111111111\n"
                                               "2222222222222222222222222222222222222222222222"
                                               "222222222222222222\n"
                                               "33333333333333333333\n"
                                               "=abcd\n"
                                               "-----END PGP MESSAGE-----"));
    // The caret is at the start, so the user sees the top of the moved message.
    EXPECT_EQ(workArea.textCursor().position(), 0);
}

TEST_P(RecordWindow, ClearAllEmptiesMemoAndFileOnlyOnTheFirstButton)
{
    const Twin& t = GetParam();
    writeAll(path, t.record);
    openWindow();
    // The declined question comes first, so the file and the memo can be compared with their full
    // contents before the second round empties them.
    box.setNextAnswer(MsgBxAnswerSecond);
    window->ClearAll1->trigger();
    EXPECT_EQ(lastBox().kind, MsgBxQuestion);
    EXPECT_EQ(lastBox().message, QLatin1String(t.clearAllQuestion));
    EXPECT_EQ(lastBox().firstCaption, QStringLiteral("OK"));
    EXPECT_EQ(readAll(path), t.record);
    EXPECT_FALSE(window->Memo1->toPlainText().isEmpty());

    box.setNextAnswer(MsgBxAnswerFirst);
    window->ClearAll1->trigger();
    EXPECT_TRUE(window->Memo1->toPlainText().isEmpty());
    // The file is emptied and not removed. The separate check matters because QFileInfo::size()
    // also gives 0 for a file that does not exist.
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(window->PopupMenu1->actions(), QList<QAction*>{window->ClearAll1});
}

TEST_P(RecordWindow, ScrubLeavesTheFileEmptyAndTheMemoUntilTheNextOpening)
{
    const Twin& t = GetParam();
    writeAll(path, t.record);
    openWindow();
    box.setNextAnswer(MsgBxAnswerSecond);
    window->scrubButton->click();
    EXPECT_EQ(lastBox().message, QLatin1String(t.scrubQuestion));
    EXPECT_EQ(lastBox().firstCaption, QStringLiteral("Yes"));
    EXPECT_EQ(lastBox().secondCaption, QStringLiteral("No"));
    EXPECT_EQ(readAll(path), t.record) << "answered No";
    // No pause was recorded, so the declined scrub never started.
    EXPECT_TRUE(pauses.empty());

    // Taken before the scrub. A file that was deleted and written anew, or replaced by renaming,
    // would normally show another inode number afterwards.
    const ino_t inode = inodeOf(path);
    box.setNextAnswer(MsgBxAnswerFirst);
    window->scrubButton->click();
    // One pause of 1000 ms while the panel says "Scrubbing..." and one of 2000 ms for the result.
    // The buttons stay disabled through both and come back when the panel is hidden.
    ASSERT_EQ(pauses.size(), 2u);
    EXPECT_EQ(pauses[0].ms, 1000);
    EXPECT_TRUE(pauses[0].panelShown);
    EXPECT_EQ(pauses[0].panelText, QStringLiteral("Scrubbing..."));
    EXPECT_FALSE(pauses[0].buttonsEnabled);
    EXPECT_EQ(pauses[1].ms, 2000);
    EXPECT_EQ(pauses[1].panelText, QStringLiteral("File scrubbed!"));
    EXPECT_FALSE(pauses[1].buttonsEnabled);
    EXPECT_FALSE(window->statusPanel->isVisible());
    EXPECT_TRUE(window->scrubButton->isEnabled() && window->closeButton->isEnabled());

    // Scrubbed in place: the same file, still there, empty.
    EXPECT_EQ(inodeOf(path), inode);
    EXPECT_EQ(QFileInfo(path).size(), 0);
    // The scrub concerns the file; the memo still shows the old text until the next opening reads
    // the empty file.
    EXPECT_FALSE(window->Memo1->toPlainText().isEmpty());
    window->hide();
    openWindow();
    EXPECT_TRUE(window->Memo1->toPlainText().isEmpty());
}

// The scrub's pauses keep the window painted; a double-click on a message, "Clear All" and the
// close button meanwhile used to move a message out of the file being scrubbed and close the
// window halfway.
TEST_P(RecordWindow, DuringTheScrubsPausesTheWindowTakesNoClickAndNoMenuItem)
{
    const Twin& t = GetParam();
    writeAll(path, t.record);
    // The window gets its own ActionButtons with an empty set, so busy() can be read afterwards to
    // see that the scrub gave its hold back.
    ActionButtons buttons(ActionButtonSet{}, ActionButtons::State{});
    window->setActionButtons(&buttons);
    openWindow();
    const QString memo = window->Memo1->toPlainText();
    // Runs in each of the two pauses and tries four ways in: a real double-click, the handler
    // called directly, the close button and the menu item.
    duringPause = [&] {
        doubleClickLine(t.sent ? 1 : 2);
        // The direct call goes past any disabled widget, so the refusal has to be in the handler
        // as well.
        window->Memo1DblClick();
        QTest::mouseClick(window->closeButton, Qt::LeftButton);
        window->ClearAll1->trigger();
    };
    box.setNextAnswer(MsgBxAnswerFirst);
    window->scrubButton->click();

    ASSERT_EQ(pauses.size(), 2u);
    EXPECT_TRUE(window->isVisible());
    // Rejected is the result a dialog starts with, so this shows that no transfer accepted it in
    // between.
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_EQ(workArea.toPlainText(), QStringLiteral("the user's own text"));
    EXPECT_EQ(window->Memo1->toPlainText(), memo);
    EXPECT_EQ(box.answeredBoxes().size(), 1) << "a box more than the scrub question";
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_FALSE(buttons.busy());

    // Once scrubbed, the window takes its clicks again.
    doubleClickLine(t.sent ? 1 : 2);
    // The memo still holds the old text after the scrub, so the double-click can move the message
    // and close the window.
    EXPECT_FALSE(window->isVisible());
}

TEST_P(RecordWindow, ScrubOfAMissingFileOnlyTellsSo)
{
    openWindow();
    box.setNextAnswer(MsgBxAnswerFirst);
    window->scrubButton->click();
    // A single box, and it is the notice: the missing file is noticed before the scrub question is
    // asked.
    EXPECT_EQ(box.answeredBoxes().size(), 1);
    EXPECT_EQ(lastBox().kind, MsgBxNotice);
    EXPECT_EQ(lastBox().message, QLatin1String(GetParam().missingNotice));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(pauses.empty());
}

// GoogleTest allows no blanks in a test name, so the readable name from the table goes through
// testNameFrom() first.
INSTANTIATE_TEST_SUITE_P(Twins, RecordWindow, ::testing::ValuesIn(kTwins),
                         [](const auto& info) { return testNameFrom(info.param.what); });

} // namespace
} // namespace vl::test
