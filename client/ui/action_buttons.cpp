/*
 * Decides how the action buttons look, applies that, and holds back user input while the client is
 * busy. TempDisableBtns gathers the state, planButtonStates turns it into a plan and applyPlan
 * carries the plan out on the widgets. Two counters drive the rest: guards_ keeps the input filter
 * on the application while it is above zero, and operations_ forces the grey look. The guard
 * classes raise and lower them by scope and keep a plain reference to their ActionButtons, which
 * must outlive them.
 */
#include "ui/action_buttons.h"

#include "colour.h"
#include "ui/client_style.h"
#include "ui/design_colours.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>

namespace vl {

namespace {
constexpr int kParamsClosedOffset = 70;
} // namespace

ButtonPlan planButtonStates(const ButtonStateInput& in)
{
    ButtonPlan plan;
    // A failed start-up comes here even with disable false. With keepPanel false as well, as at
    // the end of an Operation, the actions stay grey but Close and Params are enabled.
    if (in.disable || in.startupFailed) {
        plan.actions = ButtonLook::Disabled;
        plan.checkForMessages = ButtonLook::Disabled;
        plan.close = ButtonLook::Disabled;
        plan.params = in.paramsPanelShown ? ButtonLook::Unchanged : ButtonLook::Disabled;
        if (!in.keepPanel) {
            plan.hideStatusPanel = true;
            plan.close = ButtonLook::Enabled;
            plan.params = ButtonLook::Enabled;
        }
        return plan;
    }
    plan.actions = ButtonLook::Enabled;
    // Unchanged is not the same as enabled: a button that an Operation greyed stays grey
    // afterwards while this setting is on.
    plan.checkForMessages = in.disableMsgCheck ? ButtonLook::Unchanged : ButtonLook::Enabled;
    plan.close = ButtonLook::Enabled;
    plan.params = ButtonLook::Enabled;
    plan.menusPopUp = true;
    plan.enableWorkArea = true;
    return plan;
}

QPoint centerMouseTarget(QPoint controlTopLeftOnScreen, QSize controlSize, int dx, int dy,
                         bool offsetOnce)
{
    // A control of 80 x 24 at (100, 200) with dx 5 and dy 0 gives (145, 212), or (215, 212) with
    // the one-time offset.
    if (offsetOnce)
        dx += kParamsClosedOffset;
    return controlTopLeftOnScreen +
           QPoint(controlSize.width() / 2 + dx, controlSize.height() / 2 + dy);
}

// Drops the user's input to the held windows while the client is busy. Installed on the
// application, so every wait that processes events (a pause, a child's run, a box, a download's
// progress) is covered alike.
class ActionButtons::InputGate : public QObject
{
public:
    QList<QPointer<QWidget>> heldWindows;
    QList<QPointer<QWidget>> passages;

protected:
    // Returning true swallows the event before its target sees it. Painting, timers and other
    // non-input events go through, so the windows stay alive during a wait.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!isUserInput(*event))
            return false;
        if (!watched->isWidgetType()) {
            // A shortcut goes to its action; it counts for the window that has the focus.
            return event->type() == QEvent::Shortcut && held(QApplication::activeWindow()) &&
                   !passes(QApplication::focusWidget());
        }
        const auto* widget = static_cast<const QWidget*>(watched);
        // window() climbs to the top-level window, so a box in a window of its own is not held
        // unless it was added to heldWindows.
        return held(widget->window()) && !passes(widget);
    }

private:
    static bool isUserInput(const QEvent& event)
    {
        switch (event.type()) {
        case QEvent::MouseMove:
            // A drag: with a button held a move selects (the grid's rows, the work area's text);
            // a bare move only hovers, and the window keeps drawing that.
            return static_cast<const QMouseEvent&>(event).buttons() != Qt::NoButton;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::InputMethod: // text composed with dead keys, compose or an IME
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }

    bool held(const QWidget* window) const
    {
        // The null test comes first because the QPointer of a deleted window is null too and would
        // otherwise match a null argument.
        return window && std::any_of(heldWindows.begin(), heldWindows.end(),
                                     [window](const QPointer<QWidget>& w) { return w == window; });
    }

    bool passes(const QWidget* widget) const
    {
        return widget &&
               std::any_of(passages.begin(), passages.end(), [widget](const QPointer<QWidget>& p) {
                   return p && (p == widget || p->isAncestorOf(widget));
               });
    }
};

ActionButtons::ActionButtons(ActionButtonSet buttons, State state)
    : buttons_(std::move(buttons)), state_(std::move(state)), gate_(std::make_unique<InputGate>())
{
    // The main window stays in the list for good; it is held only while the filter is installed.
    gate_->heldWindows.append(buttons_.window);
}

ActionButtons::~ActionButtons()
{
    if (guards_ > 0 && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(gate_.get());
}

void ActionButtons::applyLook(QWidget* button, ButtonLook look, bool mint)
{
    if (!button || look == ButtonLook::Unchanged)
        return;
    const bool enabled = look == ButtonLook::Enabled;
    button->setEnabled(enabled);
    // True when the font is the opposite of what is wanted: italic on an enabled button or upright
    // on a disabled one. Otherwise the font is left alone.
    if (button->font().italic() == enabled) {
        QFont font = button->font();
        font.setItalic(!enabled);
        button->setFont(font);
    }
    // The buttons take their colour from a style sheet, which wins over any palette.
    const QColor colour = colourFromBgr(!enabled ? design::Grey
                                        : mint   ? design::MintRed
                                                 : design::Navy);
    setStyleSheetIfChanged(*button, QStringLiteral("color: %1;").arg(colour.name()));
}

bool ActionButtons::TempDisableBtns(bool keepPanel, bool disable)
{
    // A callback that was not set counts as false.
    ButtonStateInput in{keepPanel, disable, state_.startupFailed && state_.startupFailed(),
                        state_.paramsPanelShown && state_.paramsPanelShown(),
                        state_.disableMsgCheck && state_.disableMsgCheck()};
    ButtonPlan plan = planButtonStates(in);
    if (operations_ > 0) {
        // Whatever is asked while an operation runs, its buttons stay grey until it has ended.
        const bool hideStatusPanel = plan.hideStatusPanel;
        in.keepPanel = true;
        in.disable = true;
        plan = planButtonStates(in);
        plan.hideStatusPanel = hideStatusPanel;
    }
    applyPlan(plan);
    // Lets the new look be painted before the caller goes on with long work. Other queued handlers
    // can run here too, before this call returns.
    QCoreApplication::processEvents();
    return true;
}

void ActionButtons::applyPlan(const ButtonPlan& plan)
{
    for (const QPointer<QWidget>& button : buttons_.toolbar)
        applyLook(button, plan.actions);
    applyLook(buttons_.download, plan.actions);
    applyLook(buttons_.decrypt, plan.actions);
    applyLook(buttons_.mint, plan.actions, true);
    applyLook(buttons_.checkForMessages, plan.checkForMessages);
    applyLook(buttons_.close, plan.close);
    applyLook(buttons_.params, plan.params);
    // The status panel is only ever hidden here and the work area only enabled; a false flag
    // leaves either as it is. The menu switch, in contrast, is passed on both ways.
    if (plan.hideStatusPanel && buttons_.statusPanel)
        buttons_.statusPanel->hide();
    if (state_.setMenusPopUp)
        state_.setMenusPopUp(plan.menusPopUp);
    if (plan.enableWorkArea && buttons_.workArea)
        buttons_.workArea->setEnabled(true);
}

bool ActionButtons::PermDisableBtns()
{
    // With keepPanel false, Close and Params stay usable unless an Operation runs. No guard is
    // taken, so input is not held, and a later enabling call can undo the look.
    TempDisableBtns(false, true);
    QCoreApplication::processEvents();
    return true;
}

void ActionButtons::whenIdle(std::function<void()> action)
{
    // When nothing is running the action is queued right away; otherwise it waits for the last
    // leaveBusy().
    pendingIdle_ = std::move(action);
    leaveBusyIfIdle();
}

void ActionButtons::enterBusy()
{
    // Only the step from 0 to 1 installs the filter, so nested guards share one installation.
    if (guards_++ == 0 && QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(gate_.get());
}

void ActionButtons::leaveBusy()
{
    // Only the last guard gets in here. The count stays at 1 while events are processed, so a
    // guard taken and released by a handler goes to 2 and back and does not remove the filter
    // early.
    if (guards_ == 1 && QCoreApplication::instance()) {
        // Still held: a click that waited in the queue meets the gate, not a button that is
        // enabled again.
        QCoreApplication::processEvents();
        QCoreApplication::instance()->removeEventFilter(gate_.get());
    }
    --guards_;
    leaveBusyIfIdle();
}

void ActionButtons::leaveBusyIfIdle()
{
    if (busy() || !pendingIdle_)
        return;
    // Queued, so that the operation that just ended has returned before the action runs.
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(pendingIdle_));
    // A moved-from std::function has an unspecified content; clearing it keeps the same action
    // from being queued twice.
    pendingIdle_ = nullptr;
}

ActionButtons::BusyGuard::BusyGuard(ActionButtons& owner) : owner_(owner)
{
    owner_.enterBusy();
}

ActionButtons::BusyGuard::~BusyGuard()
{
    owner_.leaveBusy();
}

// guard_ is constructed before the body runs, so the filter is already in place when
// TempDisableBtns processes events.
ActionButtons::Operation::Operation(ActionButtons& owner) : owner_(owner), guard_(owner)
{
    ++owner_.operations_;
    owner_.TempDisableBtns(true, true);
}

ActionButtons::Operation::~Operation()
{
    // The count must drop first, or TempDisableBtns would still force the grey look. guard_ is
    // destroyed after this body, so clicks queued during the operation are still dropped although
    // the buttons are enabled again. An inner Operation changes no looks at its end.
    if (--owner_.operations_ == 0)
        owner_.TempDisableBtns(false, false);
}

ActionButtons::Passage::Passage(ActionButtons& owner, QWidget* control)
    : owner_(owner), control_(control)
{
    owner_.gate_->passages.append(control_);
}

ActionButtons::Passage::~Passage()
{
    // Removes one entry only, so an outer Passage for the same control stays in force.
    owner_.gate_->passages.removeOne(control_);
}

ActionButtons::InputHold::InputHold(ActionButtons& owner, QWidget* window)
    : owner_(owner), window_(window)
{
    // Taking the busy state as well means the main window is held along with this one.
    owner_.gate_->heldWindows.append(window_);
    owner_.enterBusy();
}

ActionButtons::InputHold::~InputHold()
{
    // Must come before the window leaves the list: leaveBusy() processes events too, but by then
    // this window would no longer be held.
    QCoreApplication::processEvents(); // what arrived during the hold is dropped here
    owner_.gate_->heldWindows.removeOne(window_);
    owner_.leaveBusy();
}

void CenterMouse(const QWidget& control, int dx, int dy, bool centerMouseOn, bool& mouseOffsetOnce)
{
    if (!centerMouseOn)
        return;
    QCursor::setPos(centerMouseTarget(control.mapToGlobal(QPoint(0, 0)), control.size(), dx, dy,
                                      mouseOffsetOnce));
    // Reached only when the pointer was moved; with centring off the offset stays pending.
    mouseOffsetOnce = false;
}

} // namespace vl
