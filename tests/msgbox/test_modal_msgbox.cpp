/*
 * Drives the modal message box through real event loops and checks its answers, layout, colours
 * and dragging, and what it resets between boxes. Most tests go through run(), which queues a
 * callback, opens the box with a call that blocks, and lets the callback check the box and end it
 * from inside. The answer text comes back from run(), while the result is read afterwards from the
 * box, which forgets it once read. Two value-parameterised suites cover the ways to end a box and
 * its sizes. Other tests queue answers beforehand or request termination, so that no box is shown.
 */
#include "colour.h"
#include "modal_msgbox.h"
#include "msgbox_fixture.h"
#include "msgbox_kinds.h"
#include "msgbox_layout.h"
#include "termination.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <functional>

namespace vl {
namespace {

// GoogleTest builds a new fixture for each test, so captions, queued answers and results never
// pass from one test to the next. The box is a member of the derived class and is therefore
// destroyed before the main window it was given.
class ModalBoxTest : public test::MsgBoxFixture
{
protected:
    void SetUp() override
    {
        // The base goes first: it places and shows the main window, and replaces the pause
        // function with one that returns without waiting.
        MsgBoxFixture::SetUp();
        box.setMainWindow(&mainWindow);
    }

    // Runs a real box; inside acts from within the box's own event loop. A guard closes a box
    // that the test failed to close, so a fault ends in a failure instead of a hang.
    QString run(int kind, const QString& message, std::function<void()> inside)
    {
        // Queued before the box opens, this shot can fire only when an event loop runs, and that
        // is the box's own loop inside CentralMessagesRtn. A failed ASSERT leaves just this
        // lambda: inside is then skipped and the guard has to end the box.
        QTimer::singleShot(0, &box, [this, inside] {
            ASSERT_TRUE(box.isVisible());
            EXPECT_EQ(QApplication::activeModalWidget(), &box);
            inside();
        });
        // Local to one run, so its timeout cannot hit a later box. Each run gets its own five
        // seconds.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &box, [this] {
            ADD_FAILURE() << "box left open";
            box.done(MsgBxAnswerSecond);
        });
        guard.start(5000);
        QString answer;
        // Blocks until something ends the box. When it returns, the checks in inside have already
        // run, so locals they capture by reference are still alive during their use.
        box.CentralMessagesRtn(kind, message, answer);
        EXPECT_FALSE(box.isVisible());
        return answer;
    }

    // Finds a descendant of the box by object name. A missing name is recorded as a failure but
    // still returns null, so a caller that dereferences the result would crash. The default type
    // is enough for geometry and visibility checks.
    template <typename T = QWidget> T* part(const char* name) { return child<T>(&box, name); }

    TMsgBxDlg1 box;
};

// One way to end a box: act is performed on the open box, then result and text are what the caller
// must get. The name matters beyond the test's label, because the test reads its ending.
struct ResultCase
{
    const char* name;
    int kind;
    std::function<void(TMsgBxDlg1&)> act;
    int result;
    QString text;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of a dump of its bytes.
void PrintTo(const ResultCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModalResultTest : public ModalBoxTest, public ::testing::WithParamInterface<ResultCase>
{
};

// The two reads of MsgBxResult are deliberate: the first must give the answer and the second none,
// so a result cannot be mistaken for that of a later box.
TEST_P(ModalResultTest, AnswersOnceThenNone)
{
    const ResultCase& c = GetParam();
    const QString answer = run(c.kind, QStringLiteral("Question?"), [&] { c.act(box); });
    EXPECT_EQ(answer, c.text);
    EXPECT_EQ(box.MsgBxResult(), c.result);
    EXPECT_EQ(box.MsgBxResult(), MsgBxAnswerNone);
    // The expectation comes from the case's name: question_closed and notice_escape count as
    // closed without a button, the others do not. A new case that ends a box that way needs one of
    // these two endings.
    const bool closedWithoutButton = std::string_view(c.name).ends_with("closed") ||
                                     std::string_view(c.name).ends_with("escape");
    EXPECT_EQ(box.MsgBxClosedWithoutButton(), closedWithoutButton);
    EXPECT_TRUE(part<QLineEdit>("MsgBxMaskEdit1")->text().isEmpty());
}

void clickButton(TMsgBxDlg1& box, const char* name)
{
    box.findChild<QPushButton*>(QLatin1String(name))->click();
}

// QTest sends the keys straight to the field whatever has the focus, so the focus is checked
// separately: a user must be able to type without clicking first.
void typeAndEnter(TMsgBxDlg1& box, const QString& text)
{
    auto* entry = box.findChild<QLineEdit*>(QStringLiteral("MsgBxMaskEdit1"));
    EXPECT_EQ(box.focusWidget(), entry);
    QTest::keyClicks(entry, text);
    QTest::keyClick(entry, Qt::Key_Return);
}

// Result 1 stands for the first button or Enter, 2 for the second button, closing or Escape. The
// spaces around and inside the typed text must survive unchanged. The last lambda turns each name
// into part of a test name, so names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Answers, ModalResultTest,
    ::testing::Values(
        ResultCase{"notice_ok",
                   MsgBxNotice,
                   [](TMsgBxDlg1& b) { clickButton(b, "CentralMsgBxButtonOK2"); },
                   1,
                   {}},
        ResultCase{"question_first",
                   MsgBxQuestion,
                   [](TMsgBxDlg1& b) { clickButton(b, "CentralMsgBxButtonOK"); },
                   1,
                   {}},
        ResultCase{"question_second",
                   MsgBxQuestion,
                   [](TMsgBxDlg1& b) { clickButton(b, "CentralMsgBxButtonCancel"); },
                   2,
                   {}},
        ResultCase{"question_closed", MsgBxQuestion, [](TMsgBxDlg1& b) { b.close(); }, 2, {}},
        ResultCase{"notice_escape",
                   MsgBxNotice,
                   [](TMsgBxDlg1& b) { QTest::keyClick(&b, Qt::Key_Escape); },
                   2,
                   {}},
        ResultCase{"entry_enter", MsgBxEntry,
                   [](TMsgBxDlg1& b) { typeAndEnter(b, QStringLiteral(" pass  word ")); }, 1,
                   QStringLiteral(" pass  word ")},
        ResultCase{"entry_cancel_hands_text", MsgBxEntry,
                   [](TMsgBxDlg1& b) {
                       // Cancelling still hands over what was typed: the caller must look at the
                       // result, not at whether the text is empty.
                       QTest::keyClicks(b.findChild<QLineEdit*>(QStringLiteral("MsgBxMaskEdit1")),
                                        QStringLiteral("typed"));
                       clickButton(b, "CentralMsgBxButtonCancel");
                   },
                   2, QStringLiteral("typed")}),
    [](const auto& info) { return std::string(info.param.name); });

// Each layout case shown for real: size from the measured text, centred on the main window,
// the pointer on the buttons' centre.
struct ShownCase
{
    const char* name;
    int kind;
    QString message;
    QString caption;
    // Means that the label does not wrap, not that the text has one line: centred_two_lines sets
    // it and still holds a line break.
    bool oneLine;
    Qt::Alignment alignment;
};

void PrintTo(const ShownCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModalLayoutTest : public ModalBoxTest, public ::testing::WithParamInterface<ShownCase>
{
};

TEST_P(ModalLayoutTest, SizedCentredAndPointed)
{
    const ShownCase& c = GetParam();
    run(c.kind, c.message, [&] {
        auto* label = part<QLabel>("CentralMsgBxLabel");
        EXPECT_EQ(label->text(), c.caption);
        // The mask drops the vertical part of the alignment, which the cases do not state.
        EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, c.alignment);
        EXPECT_EQ(label->wordWrap(), !c.oneLine);

        const QFontMetrics metrics(label->font());
        const int flags = (c.oneLine ? 0 : Qt::TextWordWrap) | int(c.alignment);
        // Measures the caption as the label should draw it: wrapped at 281 pixels, or in a
        // rectangle so wide that only the text's own line breaks count.
        const QRect text =
            metrics.boundingRect(QRect(0, 0, c.oneLine ? 100000 : 281, 100000), flags, c.caption);
        const int h = std::max(text.height(), metrics.height());
        const int w = c.oneLine ? std::max(281, text.width()) : 281;
        const bool entry = c.kind == MsgBxEntry;
        // With text 14 pixels high, a question is 14 + 86 = 100 high and an entry 14 + 115 = 129;
        // the extra 29 are the 7-pixel gap and the 22-pixel field checked below. An unwrapped box
        // is at least 281 + 24 = 305 wide, a wrapped one exactly 309.
        const QSize size(c.oneLine ? w + 24 : 309, h + (entry ? 115 : 86));
        EXPECT_EQ(box.size(), size);
        EXPECT_EQ(label->geometry(), QRect(9, 44, w, h));
        const QRect main = mainWindow.frameGeometry();
        // Each half is rounded down by itself, which is not the same as halving the difference: a
        // main window 892 wide and a box 305 wide give 446 - 152 = 294, not 587 / 2 = 293.
        EXPECT_EQ(box.pos(), QPoint(main.x() + main.width() / 2 - size.width() / 2,
                                    main.y() + main.height() / 2 - size.height() / 2));

        auto* okCancel = part("OkCancelPanel");
        EXPECT_EQ(okCancel->isVisible(), c.kind != MsgBxNotice);
        // Visible for all kinds, also where the two-button panel is shown as well.
        EXPECT_TRUE(part("OkPanel")->isVisible());
        EXPECT_EQ(part("MsgBxMaskEdit1")->isVisible(), entry);
        EXPECT_EQ(part("Show1")->isVisible(), entry);
        EXPECT_EQ(part("ShowPanel1")->isVisible(), entry);
        if (entry) {
            EXPECT_EQ(part("MsgBxMaskEdit1")->geometry(), QRect(11, 44 + h + 7, 281, 22));
        }
        // The pointer's place is taken from the two-button panel even for a notice, where that
        // panel is hidden; a hidden widget still maps its coordinates.
        EXPECT_EQ(QCursor::pos(), okCancel->mapToGlobal(QPoint(72, 12)));
        box.done(MsgBxAnswerFirst);
    });
}

// The prefixes act by kind. On a notice or question, C* centres and C> keeps left, both without
// wrapping. On an entry, C* centres but the text still wraps, and C> is no prefix and stays in the
// caption. The repeated text is 8 * 38 = 304 characters and is cut to 255.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModalLayoutTest,
    ::testing::Values(
        ShownCase{"question_centred_one_line", MsgBxQuestion, QStringLiteral("C*Quit program?"),
                  QStringLiteral("Quit program?"), true, Qt::AlignHCenter},
        ShownCase{"notice_300_wrapped", MsgBxNotice, QStringLiteral("Wrap me ").repeated(38),
                  QStringLiteral("Wrap me ").repeated(38).left(255), false, Qt::AlignLeft},
        ShownCase{"notice_fit_wide", MsgBxNotice,
                  QStringLiteral("C>A notice on one line that is much wider than the box"),
                  QStringLiteral("A notice on one line that is much wider than the box"), true,
                  Qt::AlignLeft},
        ShownCase{"centred_two_lines", MsgBxQuestion, QStringLiteral("C*One\nTwo"),
                  QStringLiteral("One\nTwo"), true, Qt::AlignHCenter},
        ShownCase{"entry_keeps_fit_prefix", MsgBxEntry, QStringLiteral("C>Your name"),
                  QStringLiteral("C>Your name"), false, Qt::AlignLeft},
        ShownCase{"entry_centred", MsgBxEntry, QStringLiteral("C*Enter passphrase"),
                  QStringLiteral("Enter passphrase"), false, Qt::AlignHCenter}),
    [](const auto& info) { return std::string(info.param.name); });

// The connection question carries the server's reply: a long one wraps inside a box no wider
// than the main window, every word of it on show, the buttons below the text.
TEST_F(ModalBoxTest, LongOneLineQuestionWrapsWithinTheMainWindow)
{
    // The reply is 4 + 9 * 21 = 193 characters. With the 61 before it, not counting C*, the
    // caption has 254, just within the 255 kept in notice_300_wrapped, so the whole reply can be
    // expected at its end.
    const QString reply =
        QStringLiteral("400 ") + QStringLiteral("too many connections ").repeated(9);
    run(MsgBxQuestion,
        QStringLiteral("C*Connection failed - try again?\r\rThe last attempt ended with: ") + reply,
        [&] {
            auto* label = part<QLabel>("CentralMsgBxLabel");
            EXPECT_TRUE(label->wordWrap());
            EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
            EXPECT_TRUE(label->text().endsWith(reply));
            const QRect main = mainWindow.frameGeometry();
            EXPECT_GE(box.x(), main.left());
            // QRect::right() is the last column inside the rectangle, one less than x plus width,
            // hence the + 1.
            EXPECT_LE(box.x() + box.width(), main.right() + 1);
            // heightForWidth gives the height the wrapped text needs at this width; a smaller
            // label would cut off words.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            EXPECT_GT(label->height(), 3 * label->fontMetrics().height());
            EXPECT_GE(part("OkCancelPanel")->y(), label->geometry().bottom());
            box.done(MsgBxAnswerFirst);
        });
}

TEST_F(ModalBoxTest, OtherKindKeepsThePreviousButtons)
{
    // The notice is answered from the queue and never shown, yet it must still set up the panels,
    // because the box of kind 7 that follows is checked for the notice's layout.
    box.setNextAnswer(MsgBxAnswerFirst);
    QString answer;
    box.CentralMessagesRtn(MsgBxNotice, QStringLiteral("One"), answer);
    run(7, QStringLiteral("Other"), [&] {
        EXPECT_FALSE(part("OkCancelPanel")->isVisible());
        EXPECT_FALSE(part("MsgBxMaskEdit1")->isVisible());
        box.done(MsgBxAnswerFirst);
    });
}

// Captions, title and entry colours set for one box are gone on the next, however the box ended.
TEST_F(ModalBoxTest, SettingsLastOneBox)
{
    // Both endings give the second answer, so one check after the run serves for both. The shared
    // std::function type is needed because each lambda has a type of its own.
    const std::function<void()> endings[] = {
        [&] { part<QPushButton>("CentralMsgBxButtonCancel")->click(); },
        [&] { box.close(); },
    };
    for (const auto& end : endings) {
        box.ButtonParams(QStringLiteral("Yes"), QStringLiteral("No"));
        box.setTitle(QStringLiteral("Passphrase"));
        // Colours are given with blue in the high byte and red in the low one, so 0x0000FF is red.
        // The first argument is the one seen below as the field's background.
        box.MsgBoxParams(0x0000FF, 0xFFFFFF);
        run(MsgBxEntry, QStringLiteral("Sure?"), [&] {
            EXPECT_EQ(part<QPushButton>("CentralMsgBxButtonOK")->text(), QStringLiteral("Yes"));
            EXPECT_EQ(part<QPushButton>("CentralMsgBxButtonOK2")->text(), QStringLiteral("Yes"));
            EXPECT_EQ(part<QPushButton>("CentralMsgBxButtonCancel")->text(), QStringLiteral("No"));
            EXPECT_EQ(part<QLabel>("CentralMsgBxLabelLabelWarning")->text(),
                      QStringLiteral("Passphrase"));
            // The field is still empty, and a point 4 pixels from its right edge at half height
            // shows plain background.
            const QImage image = part("MsgBxMaskEdit1")->grab().toImage();
            EXPECT_EQ(image.pixelColor(image.width() - 4, image.height() / 2),
                      colourFromBgr(0x0000FF));
            end();
        });
        EXPECT_EQ(box.MsgBxResult(), MsgBxAnswerSecond);
        run(MsgBxEntry, QStringLiteral("Next"), [&] {
            EXPECT_EQ(part<QPushButton>("CentralMsgBxButtonOK")->text(), QStringLiteral("OK"));
            EXPECT_EQ(part<QPushButton>("CentralMsgBxButtonCancel")->text(),
                      QStringLiteral("Cancel"));
            EXPECT_EQ(part<QLabel>("CentralMsgBxLabelLabelWarning")->text(),
                      QStringLiteral("Warning"));
            const QImage image = part("MsgBxMaskEdit1")->grab().toImage();
            EXPECT_EQ(image.pixelColor(image.width() - 4, image.height() / 2), QColor(Qt::white));
            box.done(MsgBxAnswerFirst);
        });
    }
}

TEST_F(ModalBoxTest, EntryMasksWithStarsUntilShown)
{
    run(MsgBxEntry, QStringLiteral("Passphrase"), [&] {
        auto* entry = part<QLineEdit>("MsgBxMaskEdit1");
        auto* show = part<QCheckBox>("Show1");
        QTest::keyClicks(entry, QStringLiteral("secret"));
        // displayText is what the field draws, while text() would return the typed word in either
        // mode.
        EXPECT_EQ(entry->displayText(), QStringLiteral("******"));
        EXPECT_EQ(entry->font().pixelSize(), 19);
        show->setChecked(true);
        EXPECT_EQ(entry->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(entry->displayText(), QStringLiteral("secret"));
        EXPECT_EQ(entry->font().pixelSize(), 11);
        // Ticking the box must hand the focus back with the cursor after the sixth character, so
        // that typing goes on where it stopped.
        EXPECT_EQ(box.focusWidget(), entry);
        EXPECT_EQ(entry->cursorPosition(), 6);
        show->setChecked(false);
        EXPECT_EQ(entry->displayText(), QStringLiteral("******"));
        EXPECT_EQ(entry->font().pixelSize(), 19);
        QTest::keyClick(entry, Qt::Key_Return);
    });
}

// The caller gets its own copy; the buffer the entry held is overwritten, not just dropped.
TEST_F(ModalBoxTest, EntryBufferWipedAfterHandover)
{
    QString held;
    const QString answer = run(MsgBxEntry, QStringLiteral("Passphrase"), [&] {
        auto* entry = part<QLineEdit>("MsgBxMaskEdit1");
        QTest::keyClicks(entry, QStringLiteral("secret"));
        held = entry->text(); // shares the entry's buffer and keeps it alive
        QTest::keyClick(entry, Qt::Key_Return);
    });
    EXPECT_EQ(answer, QStringLiteral("secret"));
    // QString shares its buffer, and an ordinary write would detach and leave held reading
    // "secret". Six null characters show that the shared buffer itself was overwritten. The answer
    // survives only because it does not share that buffer.
    EXPECT_EQ(held, QString(6, QChar(0)));
}

// The shown entry is for the next box only, also when that box is closed without a button:
// the passphrase prompt after it is masked again.
TEST_F(ModalBoxTest, ShowTypedLastsOneBox)
{
    box.setMsgBxShowTyped(true);
    run(MsgBxEntry, QStringLiteral("Name"), [&] {
        EXPECT_TRUE(part<QCheckBox>("Show1")->isChecked());
        EXPECT_EQ(part<QLineEdit>("MsgBxMaskEdit1")->echoMode(), QLineEdit::Normal);
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    // The flag must already be off before another box is opened; the second run then shows that
    // the field follows it.
    EXPECT_FALSE(box.MsgBxShowTyped());
    run(MsgBxEntry, QStringLiteral("Passphrase"), [&] {
        EXPECT_FALSE(part<QCheckBox>("Show1")->isChecked());
        EXPECT_EQ(part<QLineEdit>("MsgBxMaskEdit1")->echoMode(), QLineEdit::Password);
        box.done(MsgBxAnswerFirst);
    });
}

TEST_F(ModalBoxTest, LooksBorderlessOnTopAndInItsColours)
{
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
    run(MsgBxQuestion, QStringLiteral("Colours"), [&] {
        EXPECT_EQ(box.frameGeometry(), box.geometry());
        const QImage image = box.grab().toImage();
        // Pixel positions below are used as widget coordinates, which holds only while the grabbed
        // image has one pixel for each unit of the box's size.
        ASSERT_EQ(image.size(), box.size());
        const QColor navy = colourFromBgr(0x800000);
        const QColor face = colourFromBgr(0xADDFE7);
        // Pins the byte order: 0xADDFE7 has blue 0xAD = 173, green 0xDF = 223 and red 0xE7 = 231.
        EXPECT_EQ(face, QColor(231, 223, 173));
        const int w = image.width();
        const int h = image.height();
        struct Pixel
        {
            int x, y;
            QColor colour;
        };
        // The samples sit on both sides of each border: navy up to column and row 3 at the left
        // and top with the face from 4 on, but only the last two columns and rows at the right and
        // bottom, with the face at w - 3 and h - 3.
        const Pixel pixels[] = {
            {0, 0, navy},         {3, 3, navy},         {5, 3, navy},     {3, h / 2, navy},
            {w - 1, h / 2, navy}, {w - 2, h / 2, navy}, {5, h - 1, navy}, {5, h - 2, navy},
            {4, 4, face},         {w - 3, h / 2, face}, {5, h - 3, face}, {w - 3, h - 3, face},
        };
        for (const Pixel& p : pixels)
            EXPECT_EQ(image.pixelColor(p.x, p.y), p.colour) << p.x << "," << p.y;
        // The 2-pixel gap between the two buttons, where the pointer lands.
        const QPoint gap = part("OkCancelPanel")->mapTo(&box, QPoint(72, 12));
        EXPECT_EQ(image.pixelColor(gap), face);
        auto* ok = part<QPushButton>("CentralMsgBxButtonOK");
        const QImage button = ok->grab().toImage();
        EXPECT_EQ(button.pixelColor(button.width() / 2, 3), QColor(Qt::white));
        EXPECT_EQ(ok->font().pixelSize(), 9);
        EXPECT_EQ(
            part<QLabel>("CentralMsgBxLabelLabelWarning")->palette().color(QPalette::WindowText),
            navy);
        box.done(MsgBxAnswerFirst);
    });
}

TEST_F(ModalBoxTest, DraggedByTheInnerPanel)
{
    run(MsgBxNotice, QStringLiteral("Drag me"), [&] {
        // The events go to the inner panel and not to the box, so a press there must be enough to
        // move the whole window. The right button is used here, the left one in the click test.
        auto* panel = part("CentralMsgBxLabelPanel2");
        const QPoint start = box.pos();
        const QPoint local(150, 5);
        const QPoint global = panel->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &press);
        // A move event names no button of its own; the held one is in the buttons argument, which
        // is what tells a drag from a plain move.
        QMouseEvent move(QEvent::MouseMove, local + QPoint(31, -17), global + QPoint(31, -17),
                         Qt::NoButton, Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global + QPoint(31, -17),
                            Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &release);
        EXPECT_EQ(box.pos(), start + QPoint(31, -17));
        box.done(MsgBxAnswerFirst);
    });
}

// A click is no move: the pointer moved afterwards, with no button held, leaves the box where
// it is, as a window's title bar does.
TEST_F(ModalBoxTest, AClickOnTheBodyStartsNoMove)
{
    run(MsgBxNotice, QStringLiteral("Click me"), [&] {
        auto* panel = part("CentralMsgBxLabelPanel2");
        const QPoint start = box.pos();
        const QPoint local(150, 5);
        const QPoint global = panel->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &release);
        // No button is held here. The same event is sent again further down, after a press that
        // never got its release.
        QMouseEvent move(QEvent::MouseMove, local + QPoint(40, 25), global + QPoint(40, 25),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &move);
        EXPECT_EQ(box.pos(), start);
        // A release lost elsewhere ends the move too.
        QCoreApplication::sendEvent(panel, &press);
        QMouseEvent held(QEvent::MouseMove, local + QPoint(5, 5), global + QPoint(5, 5),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &held);
        const QPoint dropped = box.pos();
        EXPECT_EQ(dropped, start + QPoint(5, 5));
        // Had the drag still been on, the box would have gone to start + (40, 25). The missing
        // button must end it, with the box left at start + (5, 5).
        QCoreApplication::sendEvent(panel, &move);
        EXPECT_EQ(box.pos(), dropped);
        box.done(MsgBxAnswerFirst);
    });
}

TEST_F(ModalBoxTest, HookAnswersWithoutShowing)
{
    // Queued answers are used in order, one for each box: the question takes the first and the
    // entry the second, with its text.
    box.setNextAnswer(MsgBxAnswerSecond);
    box.setNextAnswer(MsgBxAnswerFirst, QStringLiteral("pass phrase"));
    box.ButtonParams(QStringLiteral("Yes"), QStringLiteral("No"));
    box.setTitle(QStringLiteral("Question"));
    // A leftover value shows that the caller's string is cleared even when the answer carries no
    // text.
    QString answer = QStringLiteral("stale");
    box.CentralMessagesRtn(MsgBxQuestion, QStringLiteral("C*Swap?"), answer);
    EXPECT_TRUE(answer.isEmpty());
    EXPECT_EQ(box.MsgBxResult(), MsgBxAnswerSecond);
    box.setMsgBxShowTyped(true);
    box.CentralMessagesRtn(MsgBxEntry, QStringLiteral("Passphrase"), answer);
    EXPECT_EQ(answer, QStringLiteral("pass phrase"));
    EXPECT_EQ(box.MsgBxResult(), MsgBxAnswerFirst);
    EXPECT_FALSE(box.isVisible());

    ASSERT_EQ(box.answeredBoxes().size(), 2);
    const AskedBox& first = box.answeredBoxes()[0];
    EXPECT_EQ(first.kind, MsgBxQuestion);
    EXPECT_EQ(first.message, QStringLiteral("C*Swap?"));
    EXPECT_EQ(first.title, QStringLiteral("Question"));
    EXPECT_EQ(first.firstCaption, QStringLiteral("Yes"));
    EXPECT_EQ(first.secondCaption, QStringLiteral("No"));
    const AskedBox& second = box.answeredBoxes()[1];
    // The title and captions set for the question are back to their defaults here, so a box
    // answered from the queue uses up its settings just as a shown one does.
    EXPECT_EQ(second.title, QStringLiteral("Warning"));
    EXPECT_EQ(second.firstCaption, QStringLiteral("OK"));
    EXPECT_TRUE(second.showTyped);
    EXPECT_FALSE(box.MsgBxShowTyped());
}

// Once the program is asked to end, a box answers at once as closed without a button and hands
// over no text: asked for afterwards, or already waiting, with a typed entry.
TEST_F(ModalBoxTest, AnswersAtOnceOnceTheProgramIsAskedToEnd)
{
    // The request outlives the box, so it is withdrawn in a destructor, which runs however the
    // test is left. Otherwise boxes in later tests would be answered at once too.
    struct ClearRequest
    {
        ~ClearRequest() { clearTerminationRequest(); }
    } clear;
    const QString typed = run(MsgBxEntry, QStringLiteral("Passphrase"), [this] {
        QTest::keyClicks(part<QLineEdit>("MsgBxMaskEdit1"), QStringLiteral("typed"));
        // Nothing here ends the box: it has to notice the request itself, or the guard reports a
        // failure. Unlike with the cancel button, the typed text is then withheld.
        requestTermination(); // from outside the event loop, as a signal would
    });
    EXPECT_TRUE(typed.isEmpty());
    EXPECT_EQ(box.MsgBxResult(), MsgBxAnswerSecond);
    EXPECT_TRUE(box.MsgBxClosedWithoutButton());

    // Asked for afterwards: never shown, and a queued answer stays for a box that is answered.
    box.setNextAnswer(MsgBxAnswerFirst);
    bool shown = false;
    QTimer watch;
    // These boxes are opened without run() and its guard. Should one be shown after all, this
    // timer fires in its event loop, notes it and closes it, so the test fails instead of hanging.
    QObject::connect(&watch, &QTimer::timeout, &box, [&] {
        if (box.isVisible()) {
            shown = true;
            box.done(MsgBxAnswerFirst);
        }
    });
    watch.start(10);
    for (const int kind : {MsgBxNotice, MsgBxQuestion, MsgBxEntry}) {
        QString answer = QStringLiteral("stale");
        box.CentralMessagesRtn(kind, QStringLiteral("GnuPG ended with exit code 15."), answer);
        EXPECT_TRUE(answer.isEmpty());
        EXPECT_EQ(box.MsgBxResult(), MsgBxAnswerSecond);
        EXPECT_TRUE(box.MsgBxClosedWithoutButton());
    }
    EXPECT_FALSE(shown);
    // An empty list shows that the answer queued above was not spent on any of the three boxes.
    EXPECT_TRUE(box.answeredBoxes().isEmpty());
}

// A plain TEST without the fixture: the box must be constructible with no main window set, and
// must stay hidden until it is asked something.
TEST(ModalBoxAlone, CreatedWithoutMainWindowAndNeverShown)
{
    TMsgBxDlg1 box;
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.objectName(), QStringLiteral("MsgBxDlg1"));
    EXPECT_EQ(box.title(), QStringLiteral("Warning"));
}

} // namespace
} // namespace vl
