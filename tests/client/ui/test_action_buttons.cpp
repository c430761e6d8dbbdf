/*
 * Checks how the main window's buttons look and how input is held while work runs, from pure
 * planning functions up to real widgets. The table tests feed flags to planButtonStates and
 * compare the plan; the widget tests build a Form, take an ActionButtons from it and read back
 * enabled state, font and colour. Scoped objects (Operation, BusyGuard, Passage, InputHold) mark
 * the busy stretch, so the braces in a test set when it begins and ends. Queued work is let run
 * with processEvents before a count is checked. The last test covers the status panel's colours
 * and visibility.
 */
#include "colour.h"
#include "file_helpers.h"
#include "ui/action_buttons.h"
#include "ui/status_panel.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <cctype>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

using vl::ButtonLook;
// One-letter names keep each row of the table below on one line; Unchanged means the plan leaves
// that button as it stands.
constexpr ButtonLook U = ButtonLook::Unchanged;
constexpr ButtonLook D = ButtonLook::Disabled;
constexpr ButtonLook E = ButtonLook::Enabled;

// One row of the decision table. Both structs are filled by position, so a field added or moved in
// either of them shifts the meaning of the rows.
struct MatrixCase
{
    const char* what;
    vl::ButtonStateInput in; // keepPanel, disable, startupFailed, paramsShown, disableMsgCheck
    vl::ButtonPlan plan;     // actions, check, close, params, hidePanel, menusPopUp, enableWorkArea
};

class ButtonMatrix : public ::testing::TestWithParam<MatrixCase>
{
};

// Compares field by field, so a failure shows which part of the plan differs, and c.what shows for
// which row.
TEST_P(ButtonMatrix, GivesEachButtonItsLook)
{
    const MatrixCase& c = GetParam();
    const vl::ButtonPlan got = vl::planButtonStates(c.in);
    EXPECT_EQ(got.actions, c.plan.actions) << c.what;
    EXPECT_EQ(got.checkForMessages, c.plan.checkForMessages) << c.what;
    EXPECT_EQ(got.close, c.plan.close) << c.what;
    EXPECT_EQ(got.params, c.plan.params) << c.what;
    EXPECT_EQ(got.hideStatusPanel, c.plan.hideStatusPanel) << c.what;
    EXPECT_EQ(got.menusPopUp, c.plan.menusPopUp) << c.what;
    EXPECT_EQ(got.enableWorkArea, c.plan.enableWorkArea) << c.what;
}

// The rows pin which flag wins. With startupFailed set, a request to enable (disable false) still
// gives D for the actions and the check; keepPanel then decides whether Close and Params are E or
// D. An open Params panel turns only its own button's D into U.
INSTANTIATE_TEST_SUITE_P(Cases, ButtonMatrix,
                         ::testing::Values(MatrixCase{"before an operation",
                                                      {true, true, false, false, false},
                                                      {D, D, D, D, false, false, false}},
                                           MatrixCase{"before an operation, Params open",
                                                      {true, true, false, true, false},
                                                      {D, D, D, U, false, false, false}},
                                           MatrixCase{"idle disabled",
                                                      {false, true, false, false, false},
                                                      {D, D, E, E, true, false, false}},
                                           MatrixCase{"after an operation",
                                                      {false, false, false, false, false},
                                                      {E, E, E, E, false, true, true}},
                                           MatrixCase{"keepPanel has no effect when enabling",
                                                      {true, false, false, false, false},
                                                      {E, E, E, E, false, true, true}},
                                           MatrixCase{"message check disabled",
                                                      {false, false, false, false, true},
                                                      {E, U, E, E, false, true, true}},
                                           MatrixCase{"failed start-up: enabling disables",
                                                      {false, false, true, false, false},
                                                      {D, D, E, E, true, false, false}},
                                           MatrixCase{"failed start-up, operation starting",
                                                      {true, false, true, false, false},
                                                      {D, D, D, D, false, false, false}},
                                           MatrixCase{"failed start-up, Params open",
                                                      {true, true, true, true, true},
                                                      {D, D, D, U, false, false, false}}),
                         [](const auto& info) { return vl::test::testNameFrom(info.param.what); });

// One pointer target: a control's position and size, the caller's offsets, and whether the
// one-time offset is still pending.
struct CenterCase
{
    QPoint topLeft;
    QSize size;
    int dx, dy;
    bool offsetOnce;
    QPoint expected;
};

// Half the size is rounded down: 100 + 81/2 = 140 and 200 + 25/2 = 212. The offsets 5 and -3 make
// that 145 and 209, and the pending one-time offset adds 70 to x only, giving 215.
TEST(CenterMouse, AimsAtTheCentrePlusOffsetsAnd70MoreOnceAfterTheParamsPanel)
{
    for (const CenterCase& c : {CenterCase{{100, 200}, {81, 25}, 0, 0, false, {140, 212}},
                                CenterCase{{100, 200}, {81, 25}, 5, -3, false, {145, 209}},
                                CenterCase{{100, 200}, {81, 25}, 5, -3, true, {215, 209}}})
        EXPECT_EQ(vl::centerMouseTarget(c.topLeft, c.size, c.dx, c.dy, c.offsetOnce), c.expected);
}

// The flag is passed by reference and used up by a real move. A call with the move switched off
// must leave it set, or the next real move would miss its extra offset.
TEST(CenterMouse, ClearsTheOneTimeOffsetOnlyWhenItMovesThePointer)
{
    QPushButton control;
    control.setGeometry(10, 10, 80, 20);
    bool offsetOnce = true;
    vl::CenterMouse(control, 0, 0, false, offsetOnce);
    EXPECT_TRUE(offsetOnce);
    vl::CenterMouse(control, 0, 0, true, offsetOnce);
    EXPECT_FALSE(offsetOnce);
}

// The main window's buttons as real widgets.
struct Form
{
    // Declared first because the initialisers below use &window as parent. The window owns these
    // widgets and deletes them, so the raw pointers need no delete.
    QWidget window;
    QPushButton* sign = new QPushButton(QStringLiteral("Sign"), &window);
    QPushButton* check = new QPushButton(QStringLiteral("Check for Messages"), &window);
    QPushButton* download = new QPushButton(QStringLiteral("Download Messages"), &window);
    QPushButton* decrypt = new QPushButton(QStringLiteral("Decrypt Message"), &window);
    QPushButton* mint = new QPushButton(QStringLiteral("Mint/Send Message"), &window);
    QPushButton* close = new QPushButton(QStringLiteral("Close"), &window);
    QPushButton* params = new QPushButton(QStringLiteral("Params"), &window);
    QTextEdit* memo = new QTextEdit(&window);
    QWidget* panel = new QWidget(&window);
    // These stand in for the main window's state. They are read through the callbacks in
    // buttons(), so a test may change them after the ActionButtons has been made.
    bool startupFailed = false;
    bool paramsShown = false;
    bool disableMsgCheck = false;
    bool menusPopUp = false;

    // The callbacks capture this, so the Form must stay where it is and outlive the result. The
    // tests declare the Form first, which destroys the ActionButtons before it.
    std::unique_ptr<vl::ActionButtons> buttons()
    {
        return std::make_unique<vl::ActionButtons>(
            vl::ActionButtonSet{
                {sign}, check, download, decrypt, mint, close, params, memo, panel, &window},
            vl::ActionButtons::State{
                [this] { return startupFailed; }, [this] { return paramsShown; },
                [this] { return disableMsgCheck; }, [this](bool on) { menusPopUp = on; }});
    }
};

QColor textColour(const QWidget* w)
{
    return w->palette().color(QPalette::ButtonText);
}

// The colour numbers hold blue in the high byte and red in the low one: 0x800000 is navy, and
// 0x0B00C5 is mostly red (C5) with a little blue (0B).
TEST(ActionButtons, EnabledLooksAreNavyAndMintIsRedDisabledLooksGreyItalic)
{
    Form f;
    auto buttons = f.buttons();
    buttons->TempDisableBtns(true, true);
    for (QWidget* w : {static_cast<QWidget*>(f.sign), static_cast<QWidget*>(f.mint),
                       static_cast<QWidget*>(f.close)}) {
        EXPECT_FALSE(w->isEnabled());
        EXPECT_TRUE(w->font().italic());
        EXPECT_EQ(textColour(w), vl::colourFromBgr(0x808080));
    }
    EXPECT_FALSE(f.menusPopUp);

    buttons->TempDisableBtns(false, false);
    EXPECT_TRUE(f.sign->isEnabled());
    EXPECT_FALSE(f.sign->font().italic());
    EXPECT_EQ(textColour(f.sign), vl::colourFromBgr(0x800000));
    EXPECT_EQ(textColour(f.mint), vl::colourFromBgr(0x0B00C5));
    EXPECT_TRUE(f.menusPopUp);
}

// The call asks to enable everything, yet startupFailed turns it into the idle disabled look. The
// user can still close the program or open the parameters.
TEST(ActionButtons, AfterAFailedStartUpOnlyCloseAndParamsComeBack)
{
    Form f;
    f.startupFailed = true;
    auto buttons = f.buttons();
    f.panel->show();
    buttons->TempDisableBtns(false, false);
    EXPECT_FALSE(f.download->isEnabled());
    EXPECT_FALSE(f.mint->isEnabled());
    EXPECT_TRUE(f.close->isEnabled());
    EXPECT_TRUE(f.params->isEnabled());
    // The window is never shown here, so isVisible() would be false in any case. isVisibleTo()
    // tells whether the panel itself was hidden after the show() above.
    EXPECT_FALSE(f.panel->isVisibleTo(&f.window));
}

// Events are processed inside the scope as well, so a count of 0 there shows that the request is
// held and not merely still queued.
TEST(ActionButtons, ACloseRequestWaitsUntilTheOperationHasEnded)
{
    Form f;
    auto buttons = f.buttons();
    int closes = 0;
    {
        const vl::ActionButtons::Operation operation(*buttons);
        EXPECT_TRUE(buttons->busy());
        buttons->whenIdle([&] { ++closes; });
        QApplication::processEvents();
        EXPECT_EQ(closes, 0);
    }
    EXPECT_FALSE(buttons->busy());
    QApplication::processEvents();
    EXPECT_EQ(closes, 1);
}

std::vector<QWidget*> allButtons(const Form& f)
{
    return {f.sign, f.check, f.download, f.decrypt, f.mint, f.close, f.params};
}

// The Params panel closed inside an operation asks to enable everything; nothing is given back
// before the operation has ended, also when an inner operation ends first.
TEST(ActionButtons, AnOperationKeepsEveryButtonGreyWhateverIsAskedMeanwhile)
{
    for (const bool startupFailed : {false, true}) {
        SCOPED_TRACE(startupFailed ? "after a failed start-up" : "after a good start-up");
        Form f;
        f.startupFailed = startupFailed;
        auto buttons = f.buttons();
        {
            const vl::ActionButtons::Operation operation(*buttons);
            // The pairs are keepPanel and disable. {false, false} is the request that would enable
            // everything when idle; the others check that no combination gets past the operation.
            for (const auto& [keepPanel, disable] :
                 {std::pair{false, false}, {false, true}, {true, false}}) {
                buttons->TempDisableBtns(keepPanel, disable);
                for (QWidget* w : allButtons(f)) {
                    EXPECT_FALSE(w->isEnabled()) << qPrintable(w->objectName());
                    EXPECT_TRUE(w->font().italic());
                }
                EXPECT_FALSE(f.menusPopUp);
            }
            {
                // This inner operation ends at the closing brace. Busy must last until the
                // outermost one ends, so the buttons stay grey after it.
                const vl::ActionButtons::Operation inner(*buttons);
            }
            EXPECT_FALSE(f.download->isEnabled());
            EXPECT_TRUE(buttons->busy());
        }
        EXPECT_FALSE(buttons->busy());
        // The end of the outer operation applies the look the start-up allows: Download comes back
        // only after a good start, Close and Params in both cases.
        EXPECT_EQ(f.download->isEnabled(), !startupFailed);
        EXPECT_TRUE(f.close->isEnabled());
        EXPECT_TRUE(f.params->isEnabled());
    }
}

// While busy the main window paints but takes no click or key, but through a passage; the
// boxes, in windows of their own, still do.
TEST(ActionButtons, WhileBusyOnlyAPassageAndOtherWindowsTakeInput)
{
    Form f;
    auto buttons = f.buttons();
    f.window.resize(400, 300);
    f.window.show();
    // Has no parent, so it is a window of its own, like a message box that must be answered while
    // the main window is busy.
    QPushButton box(QStringLiteral("OK"));
    box.show();
    int clicks = 0;
    for (QPushButton* b : {f.sign, f.download, f.close, &box})
        QObject::connect(b, &QPushButton::clicked, [&clicks] { ++clicks; });
    // Starts from zero on each call, so the result counts only the clicks of this list that got
    // through.
    const auto clickEach = [&](std::initializer_list<QPushButton*> list) {
        clicks = 0;
        for (QPushButton* b : list)
            QTest::mouseClick(b, Qt::LeftButton);
        return clicks;
    };
    {
        const vl::ActionButtons::BusyGuard busy(*buttons);
        EXPECT_EQ(clickEach({f.sign, f.download, f.close}), 0);
        QTest::keyClicks(f.memo, QStringLiteral("typed"));
        EXPECT_TRUE(f.memo->toPlainText().isEmpty());
        EXPECT_EQ(clickEach({&box}), 1);
        {
            // Opens the memo alone: typing arrives, while a click on Sign beside it is still held.
            // When the scope ends the memo is closed again, so the text stays "typed".
            const vl::ActionButtons::Passage edit(*buttons, f.memo);
            QTest::keyClicks(f.memo, QStringLiteral("typed"));
            EXPECT_EQ(f.memo->toPlainText(), QStringLiteral("typed"));
            EXPECT_EQ(clickEach({f.sign}), 0);
        }
        QTest::keyClicks(f.memo, QStringLiteral("more"));
        EXPECT_EQ(f.memo->toPlainText(), QStringLiteral("typed"));
    }
    // The same buttons react once the guard is gone, which shows that the zeros above came from
    // the busy state and not from clicks that could never land.
    EXPECT_EQ(clickEach({f.sign, f.download}), 2);
}

// Text composed with an input method (dead keys, compose, an IME) arrives as its own event, not as
// key presses: while busy it reaches the work area no more than typed keys do.
TEST(ActionButtons, WhileBusyComposedTextDoesNotReachTheWorkArea)
{
    Form f;
    auto buttons = f.buttons();
    f.window.show();
    // Sends the commit string straight to the memo with no key event, so a filter that stopped
    // only key presses would let it through.
    const auto compose = [&f](const QString& text) {
        QInputMethodEvent composed;
        composed.setCommitString(text);
        QCoreApplication::sendEvent(f.memo, &composed);
    };
    {
        const vl::ActionButtons::BusyGuard busy(*buttons);
        compose(QStringLiteral("\u00fc"));
        EXPECT_TRUE(f.memo->toPlainText().isEmpty());
        // Declared after the guard, so it ends before it. The composed text sent before it was
        // dropped, not saved up: only the second character appears.
        const vl::ActionButtons::Passage edit(*buttons, f.memo);
        compose(QStringLiteral("\u00e9"));
        EXPECT_EQ(f.memo->toPlainText(), QStringLiteral("\u00e9"));
    }
    compose(QStringLiteral("\u00e0"));
    EXPECT_EQ(f.memo->toPlainText(), QStringLiteral("\u00e9\u00e0"));
}

// A move with a button held is a drag (it moves the grid's current row, selects text): while busy
// it starts nothing; a bare move only hovers and still arrives, so the window keeps drawing it.
TEST(ActionButtons, WhileBusyADragIsHeldAndABareMoveStillArrives)
{
    // Counts the moves that reach the widget itself; one stopped on the way changes neither
    // number.
    struct MoveCounter : QWidget
    {
        using QWidget::QWidget;
        int drags = 0;
        int hovers = 0;
        void mouseMoveEvent(QMouseEvent* e) override { ++(e->buttons() ? drags : hovers); }
    };
    Form f;
    auto buttons = f.buttons();
    auto* grid = new MoveCounter(&f.window);
    // Without tracking Qt does not deliver a move with no button held, and hovers would stay 0
    // whatever the busy state did.
    grid->setMouseTracking(true);
    grid->resize(100, 50);
    f.window.show();
    // The held buttons go in the event's buttons() state, which is what tells a drag from a hover.
    // A move has no button of its own, hence NoButton before it.
    const auto move = [grid](Qt::MouseButtons held) {
        const QPointF local(10, 10);
        QMouseEvent e(QEvent::MouseMove, local, grid->mapToGlobal(local), Qt::NoButton, held,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &e);
    };
    {
        const vl::ActionButtons::BusyGuard busy(*buttons);
        move(Qt::LeftButton);
        move(Qt::NoButton);
        EXPECT_EQ(grid->drags, 0);
        EXPECT_EQ(grid->hovers, 1);
    }
    move(Qt::LeftButton);
    EXPECT_EQ(grid->drags, 1);
}

// Allocated with new because postEvent takes ownership and deletes the event after delivery. A
// release reports no button as still held, since the one it names has just gone up.
QMouseEvent* mouseEvent(QEvent::Type type, QWidget* at)
{
    const QPointF local(at->width() / 2.0, at->height() / 2.0);
    return new QMouseEvent(type, local, at->mapToGlobal(local), Qt::LeftButton,
                           type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                           Qt::NoModifier);
}

// A click that waited in the queue through the operation is dropped at its end, not delivered
// to the buttons that are enabled again; a hold of another window ends the same way.
TEST(ActionButtons, InputQueuedDuringTheWaitIsDroppedAtItsEnd)
{
    Form f;
    auto buttons = f.buttons();
    f.window.show();
    QPushButton recordWindow(QStringLiteral("Scrub"));
    recordWindow.show();
    int clicks = 0;
    for (QPushButton* b : {f.sign, &recordWindow})
        QObject::connect(b, &QPushButton::clicked, [&clicks] { ++clicks; });
    const auto queueClick = [](QWidget* on) {
        QCoreApplication::postEvent(on, mouseEvent(QEvent::MouseButtonPress, on));
        QCoreApplication::postEvent(on, mouseEvent(QEvent::MouseButtonRelease, on));
    };
    {
        // No events are processed inside this scope, so the press and release are still in the
        // queue when the operation ends, and it is the end that must remove them.
        const vl::ActionButtons::Operation operation(*buttons);
        queueClick(f.sign);
    }
    {
        const vl::ActionButtons::BusyGuard busy(*buttons);
        // Holds a second window besides the main one. It is declared after the guard and so ends
        // first, with the click on recordWindow still queued.
        const vl::ActionButtons::InputHold scrub(*buttons, &recordWindow);
        queueClick(&recordWindow);
    }
    // A click left in the queue would be delivered here and raise the count.
    QApplication::processEvents();
    EXPECT_EQ(clicks, 0);

    queueClick(f.sign); // once idle, a click acts again
    QApplication::processEvents();
    EXPECT_EQ(clicks, 1);
}

// Grey buttons and busy are separate states: TempDisableBtns changes the looks but starts no
// operation. If it counted as busy, a panel closed without a later enabling call would hold the
// close request for good.
TEST(ActionButtons, AnOpenParamsPanelGreysTheButtonsButHoldsNoCloseRequest)
{
    Form f;
    auto buttons = f.buttons();
    f.paramsShown = true;
    buttons->TempDisableBtns(true, true);
    EXPECT_FALSE(f.download->isEnabled());
    EXPECT_FALSE(buttons->busy());
    f.paramsShown = false; // closed, and the main window asked to close before any enabling
    EXPECT_FALSE(buttons->busy());
}

TEST(ActionButtons, ABusyGuardHoldsTheCloseRequestToo)
{
    Form f;
    auto buttons = f.buttons();
    int closes = 0;
    {
        vl::ActionButtons::BusyGuard guard(*buttons);
        buttons->TempDisableBtns(false, true); // the start-up's own calls end no operation
        buttons->whenIdle([&] { ++closes; });
        QApplication::processEvents();
        EXPECT_EQ(closes, 0);
    }
    QApplication::processEvents();
    EXPECT_EQ(closes, 1);
}

// In the same colour order as above, 0x0000FF is red, 0x00FFFF yellow and 0x800000 navy.
TEST(StatusPanel, ShowsRedWhileWorkingNavyOnSuccessAndIsLeftReadyForProgress)
{
    QWidget window;
    auto* panel = new QLabel(&window);
    panel->setObjectName(QStringLiteral("ProgressPanel"));
    auto* bar = new QProgressBar(panel);
    window.show();
    // ensurePolished has the style applied to the panel first, so the palette read is the one it
    // is drawn with.
    const auto background = [panel] {
        panel->ensurePolished();
        return panel->palette().color(QPalette::Window);
    };

    vl::showStatusText(panel, bar, QStringLiteral("Connecting..."));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(panel->text(), QStringLiteral("Connecting..."));
    EXPECT_EQ(background(), vl::colourFromBgr(0x0000FF));
    EXPECT_EQ(panel->palette().color(QPalette::WindowText), vl::colourFromBgr(0x00FFFF));

    vl::showStatusText(panel, bar, QStringLiteral("Connected to server!"),
                       vl::StatusColour::Success);
    EXPECT_EQ(background(), vl::colourFromBgr(0x800000));

    vl::hideStatusPanel(panel, bar);
    EXPECT_FALSE(panel->isVisible());
    // The bar lies in the hidden panel, so isVisible() would be false; isVisibleTo(panel) tells
    // whether it will appear when the panel is next shown.
    EXPECT_TRUE(bar->isVisibleTo(panel));
    // Hiding also puts the working colour back, so a success does not leave the next operation
    // navy.
    EXPECT_EQ(background(), vl::colourFromBgr(0x0000FF));
}

} // namespace
