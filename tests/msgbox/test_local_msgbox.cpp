/*
 * Drives a message box that waits in its own loop and is not modal. CentralMessagesRtn blocks
 * while it pauses again and again; the replaced pause function calls onPause with the running
 * number of pauses, and there the tests click, type, close or end the program. The action
 * therefore has to be installed before the call, and the result is checked after it. The pause
 * count runs on over several boxes in one test, so loops clear it before they open the next.
 */
#include "local_msgbox.h"
#include "msgbox_fixture.h"
#include "msgbox_kinds.h"
#include "silent_abort.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <functional>

namespace vl {
namespace {

class LocalBoxTest : public test::MsgBoxFixture
{
protected:
    void SetUp() override
    {
        MsgBoxFixture::SetUp();
        // The base class must have given the main window its geometry first, because the box
        // centres itself on it.
        box.setMainWindow(&mainWindow);
    }
    void TearDown() override
    {
        // A request to end is kept outside the fixture and would cut short the waits of later
        // tests.
        clearTerminationRequest();
        MsgBoxFixture::TearDown();
    }

    // Acts at the given wait step; a box still waiting after 200 steps is a failure, and the
    // wait is ended by a request to end (a close might not end a faulty wait).
    void atStep(int step, std::function<void()> act)
    {
        // Step and action are copied, since atStep has returned long before the first pause.
        // Counting starts at 1, so step 0 never acts.
        onPause = [step, act](int n) {
            if (n == step)
                act();
            if (n == 200) {
                ADD_FAILURE() << "box left waiting";
                requestTermination();
            }
        };
    }

    QPushButton* button(const char* name) { return child<QPushButton>(&box, name); }

    TLocalMsgBxDlg1 box;
};

TEST_F(LocalBoxTest, WaitsWhileTheWorkAreaIsEdited)
{
    box.ButtonParams(QStringLiteral("Yes"), QStringLiteral("No"));
    workArea->setPlainText(QStringLiteral("From: a\n"));
    atStep(1, [&] {
        EXPECT_TRUE(box.isVisible());
        EXPECT_TRUE(box.isWaiting());
        // No modal widget may be active, or the typing below would not be possible in real use.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(button("CentralMsgBxButtonOK")->text(), QStringLiteral("Yes"));
        // The typed text must land after the existing line.
        workArea->moveCursor(QTextCursor::End);
        QTest::keyClicks(workArea, QStringLiteral("To: b"));
    });
    // Wraps the function that atStep installed instead of replacing it, so its action at step 1
    // and its limit of 200 steps stay in force. The copy is taken before the assignment overwrites
    // onPause.
    onPause = [this, first = onPause](int n) {
        first(n);
        if (n == 3)
            button("CentralMsgBxButtonOK")->click();
    };
    EXPECT_TRUE(box.CentralMessagesRtn(
        MsgBxQuestion, QStringLiteral("C*Swap 'To:' and 'From:' field addresses for reply?")));
    EXPECT_EQ(workArea->toPlainText(), QStringLiteral("From: a\nTo: b"));
    // The click during the third pause ends the wait without a fourth one.
    EXPECT_EQ(pauses, std::vector<int>(3, 100));
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(box.isWaiting());
    // Captions set by ButtonParams hold for one box only; afterwards the defaults are back.
    EXPECT_EQ(button("CentralMsgBxButtonOK")->text(), QStringLiteral("OK"));
    EXPECT_EQ(button("CentralMsgBxButtonCancel")->text(), QStringLiteral("Cancel"));
}

struct AnswerCase
{
    const char* name;
    int kind;
    QString second;
    std::function<void(TLocalMsgBxDlg1&)> act;
    bool result;
};

// GoogleTest finds this by its name and prints the case by it instead of dumping its bytes.
void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

class LocalAnswerTest : public LocalBoxTest, public ::testing::WithParamInterface<AnswerCase>
{
};

void press(TLocalMsgBxDlg1& box, const char* name)
{
    // The button must exist, as the pointer is used unchecked.
    box.findChild<QPushButton*>(QLatin1String(name))->click();
}

TEST_P(LocalAnswerTest, Answers)
{
    const AnswerCase& c = GetParam();
    box.ButtonParams(QStringLiteral("OK"), c.second);
    box.setTitle(QStringLiteral("Headers"));
    atStep(1, [&] {
        // A question shows both panels and a notice only OkPanel, so this panel alone tells the
        // kinds apart.
        EXPECT_EQ(child(&box, "OkCancelPanel")->isVisible(), c.kind != MsgBxNotice);
        EXPECT_TRUE(child(&box, "OkPanel")->isVisible());
        EXPECT_EQ(child<QLabel>(&box, "CentralMsgBxLabelLabelWarning")->text(),
                  QStringLiteral("Headers"));
        c.act(box);
    });
    EXPECT_EQ(box.CentralMessagesRtn(c.kind, QStringLiteral("Check the headers")), c.result);
    // Title and captions return to their defaults however the box was ended.
    EXPECT_EQ(box.title(), QStringLiteral("Warning"));
    EXPECT_EQ(button("CentralMsgBxButtonCancel")->text(), QStringLiteral("Cancel"));
}

// Closing the box and pressing Escape both count as the second button, so they return false.
INSTANTIATE_TEST_SUITE_P(
    Buttons, LocalAnswerTest,
    ::testing::Values(
        AnswerCase{"first", MsgBxQuestion, QStringLiteral("No"),
                   [](TLocalMsgBxDlg1& b) { press(b, "CentralMsgBxButtonOK"); }, true},
        AnswerCase{"second", MsgBxQuestion, QStringLiteral("No"),
                   [](TLocalMsgBxDlg1& b) { press(b, "CentralMsgBxButtonCancel"); }, false},
        AnswerCase{"closed", MsgBxQuestion, QStringLiteral("No"),
                   [](TLocalMsgBxDlg1& b) { b.close(); }, false},
        AnswerCase{"escape", MsgBxQuestion, QStringLiteral("No"),
                   [](TLocalMsgBxDlg1& b) { QTest::keyClick(&b, Qt::Key_Escape); }, false},
        AnswerCase{"notice_empty_second_caption", MsgBxNotice, QString(),
                   [](TLocalMsgBxDlg1& b) { press(b, "CentralMsgBxButtonOK2"); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalBoxTest, LaidOutLikeTheModalBoxWithTheLabelOneLower)
{
    const QString text = QStringLiteral("A long text without a prefix, ").repeated(5);
    atStep(1, [&] {
        auto* label = child<QLabel>(&box, "CentralMsgBxLabel");
        const QFontMetrics metrics(label->font());
        // The height of 100000 is no real limit: only the width of 281 makes the text wrap, which
        // gives the expected label height.
        const int h =
            metrics.boundingRect(QRect(0, 0, 281, 100000), Qt::TextWordWrap, label->text())
                .height();
        // Confirms that the text takes more than one line; otherwise the size checks would prove
        // little.
        EXPECT_GT(h, metrics.height());
        EXPECT_EQ(label->geometry(), QRect(9, 45, 281, h));
        EXPECT_EQ(box.size(), QSize(309, h + 86));
        EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
        const QRect main = mainWindow.frameGeometry();
        // The centre of the box is laid on the centre of the main window's frame, with each half
        // rounded down.
        EXPECT_EQ(box.pos(), QPoint(main.x() + main.width() / 2 - 309 / 2,
                                    main.y() + main.height() / 2 - (h + 86) / 2));
        auto* okCancel = child(&box, "OkCancelPanel");
        // Showing the box also moves the mouse pointer, to this point of the panel.
        EXPECT_EQ(QCursor::pos(), okCancel->mapToGlobal(QPoint(72, 12)));
        press(box, "CentralMsgBxButtonOK");
    });
    EXPECT_TRUE(box.CentralMessagesRtn(MsgBxQuestion, text));
}

// The box has no entry: any kind but 1 and 2, 21 included, keeps the buttons of the box before.
TEST_F(LocalBoxTest, OtherKindsKeepThePreviousButtons)
{
    for (const int previous : {MsgBxNotice, MsgBxQuestion}) {
        for (const int kind : {MsgBxEntry, 7}) {
            // The earlier box is answered by the hook without being shown, yet it still sets the
            // buttons that the next box inherits.
            box.setNextAnswer(true);
            box.CentralMessagesRtn(previous, QStringLiteral("Before"));
            // atStep counts from 1, and pauses left from an earlier pass would keep step 1 from
            // coming again.
            pauses.clear();
            atStep(1, [&] {
                EXPECT_EQ(child(&box, "OkCancelPanel")->isVisible(), previous == MsgBxQuestion)
                    << previous << " then " << kind;
                EXPECT_TRUE(child(&box, "OkPanel")->isVisible());
                press(box, "CentralMsgBxButtonOK2");
            });
            EXPECT_TRUE(box.CentralMessagesRtn(kind, QStringLiteral("Other")));
        }
    }
}

// The program asked to end while an operation waits in the box: the operation ends silently
// inside the handler that started it, and nothing reaches the event loop.
struct EndCase
{
    const char* name;
    std::function<void()> end;
    int step; // the wait step that ends the program; 0: right before the call
    std::size_t pauses;
};

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.name;
}

class LocalEndTest : public LocalBoxTest, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P(LocalEndTest, AbandonsTheWaitSilently)
{
    const EndCase& c = GetParam();
    atStep(c.step, c.end);
    // Starts at the opposite of the expected value, so a handler that never ran cannot pass.
    bool completed = true;
    bool handlerEnded = false;
    bool answered = false;
    // The handler runs from event processing; not from a QEventLoop, which a quit ends at once.
    QObject context;
    // The context object ties the timer to this test: once it is destroyed, the callback can no
    // longer run on dead locals.
    QTimer::singleShot(0, &context, [&] {
        if (c.step == 0)
            c.end();
        // abortable returns false when the operation inside was abandoned. The abort leaves
        // CentralMessagesRtn without a return, so answered stays false, but it stops here and the
        // handler still reaches its end.
        completed = abortable([&] {
            box.CentralMessagesRtn(MsgBxQuestion, QStringLiteral("Waiting"));
            answered = true;
        });
        handlerEnded = true;
    });
    // Bounds the wait for events to 100 rounds of at most 50 ms, so a handler that never runs
    // fails the test instead of hanging it.
    for (int spin = 0; spin < 100 && !handlerEnded; ++spin)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(handlerEnded);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(answered);
    // Ending at step 2 must allow no third pause, and a quit during showing none at all.
    EXPECT_EQ(pauses.size(), c.pauses);
    EXPECT_FALSE(box.isWaiting());
}

void quitApplication()
{
    QEvent quit(QEvent::Quit);
    // sendEvent delivers at once and does not take ownership, so an event on the stack will do.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, LocalEndTest,
    ::testing::Values(EndCase{"termination_requested", [] { requestTermination(); }, 2, 2},
                      EndCase{"application_quit", quitApplication, 2, 2},
                      // A quit while the box is being shown, before the wait begins.
                      EndCase{"quit_while_showing",
                              [] { QTimer::singleShot(0, qApp, quitApplication); }, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalBoxTest, SecondCallWhileWaitingIsRefused)
{
    atStep(1, [&] {
        // The inner call returns false at once, without a wait of its own, and leaves the outer
        // box shown and waiting.
        EXPECT_FALSE(box.CentralMessagesRtn(MsgBxNotice, QStringLiteral("Inner")));
        EXPECT_TRUE(box.isWaiting());
        EXPECT_TRUE(box.isVisible());
    });
    onPause = [this, first = onPause](int n) {
        first(n);
        if (n == 2)
            press(box, "CentralMsgBxButtonOK");
    };
    EXPECT_TRUE(box.CentralMessagesRtn(MsgBxQuestion, QStringLiteral("Outer")));
}

TEST_F(LocalBoxTest, DraggedByPanelLabelPictureAndTitle)
{
    for (const char* name : {"CentralMsgBxLabelPanel2", "CentralMsgBxLabel", "Image3",
                             "CentralMsgBxLabelLabelWarning"}) {
        atStep(1, [&] {
            QWidget* handle = child(&box, name);
            const QPoint start = box.pos();
            const QPoint global = handle->mapToGlobal(QPoint(2, 2));
            // Local and global positions must agree: the move shifts both by (-5, 7), from (2, 2)
            // to (-3, 9). A move names no button of its own, but the left one is still held.
            QMouseEvent down(QEvent::MouseButtonPress, QPoint(2, 2), global, Qt::LeftButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &down);
            QMouseEvent move(QEvent::MouseMove, QPoint(-3, 9), global + QPoint(-5, 7), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &move);
            EXPECT_EQ(box.pos(), start + QPoint(-5, 7)) << name;
            press(box, "CentralMsgBxButtonOK2");
        });
        // Without this, the second handle's box would start counting at 2 and its action at step 1
        // would never run.
        pauses.clear();
        box.CentralMessagesRtn(MsgBxNotice, QStringLiteral("Drag"));
    }
}

TEST_F(LocalBoxTest, HookAnswersWithoutShowing)
{
    // Answers queue up and are used in the order they were set, one for each box.
    box.setNextAnswer(true);
    box.setNextAnswer(false);
    box.ButtonParams(QStringLiteral("Send"), QStringLiteral("Stop"));
    EXPECT_TRUE(box.CentralMessagesRtn(MsgBxQuestion, QStringLiteral("Send now?")));
    EXPECT_FALSE(box.CentralMessagesRtn(MsgBxQuestion, QStringLiteral("Again?")));
    EXPECT_TRUE(pauses.empty());
    EXPECT_FALSE(box.isVisible());
    ASSERT_EQ(box.answeredBoxes().size(), 2);
    EXPECT_EQ(box.answeredBoxes()[0].message, QStringLiteral("Send now?"));
    EXPECT_EQ(box.answeredBoxes()[0].firstCaption, QStringLiteral("Send"));
    // The captions lasted for one box here too, although it was never shown.
    EXPECT_EQ(box.answeredBoxes()[1].firstCaption, QStringLiteral("OK"));
}

} // namespace
} // namespace vl
