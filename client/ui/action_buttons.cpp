/*
 * Switches the window's buttons between working and idle looks and holds back an action until no
 * work is running. TempDisableBtns() gathers the current state, has planButtonStates() decide
 * without touching a widget, and then applies the plan. Running work is tracked by
 * operationRunning_ and by the count of live BusyGuard objects. When either changes,
 * leaveBusyIfIdle() checks whether the waiting action can go.
 */
#include "ui/action_buttons.h"

#include "colour.h"
#include "ui/client_style.h"
#include "ui/design_colours.h"

#include <QCoreApplication>
#include <QCursor>
#include <QTimer>

namespace vl {

namespace {
constexpr int kParamsClosedOffset = 70;
} // namespace

ButtonPlan planButtonStates(const ButtonStateInput& in)
{
    ButtonPlan plan;
    // A failed start-up wins over a request to enable: the action buttons stay disabled even when
    // disable is false.
    if (in.disable || in.startupFailed) {
        plan.actions = ButtonLook::Disabled;
        plan.checkForMessages = ButtonLook::Disabled;
        plan.close = ButtonLook::Disabled;
        plan.params = in.paramsPanelShown ? ButtonLook::Unchanged : ButtonLook::Disabled;
        // Without a panel to keep, the user still needs a way out, so Close and Params come back
        // on while the actions stay off.
        if (!in.keepPanel) {
            plan.hideStatusPanel = true;
            plan.close = ButtonLook::Enabled;
            plan.params = ButtonLook::Enabled;
        }
        return plan;
    }
    plan.actions = ButtonLook::Enabled;
    // Unchanged rather than Disabled: when message checking is off, this button keeps the state it
    // was given elsewhere.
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
    // Shifts the target sideways only. A control at (100, 200) of size 80x30 with dx 5 and dy 0
    // gives (215, 215) with the offset and (145, 215) without.
    if (offsetOnce)
        dx += kParamsClosedOffset;
    return controlTopLeftOnScreen +
           QPoint(controlSize.width() / 2 + dx, controlSize.height() / 2 + dy);
}

ActionButtons::ActionButtons(ActionButtonSet buttons, State state)
    : buttons_(std::move(buttons)), state_(std::move(state))
{
}

void ActionButtons::applyLook(QWidget* button, ButtonLook look, bool mint)
{
    if (!button || look == ButtonLook::Unchanged)
        return;
    const bool enabled = look == ButtonLook::Enabled;
    button->setEnabled(enabled);
    // Italic marks a disabled button, so italic equal to enabled means the font is out of step;
    // otherwise it is left alone.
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
    // Each state callback may be unset and then counts as false.
    const ButtonStateInput in{keepPanel, disable, state_.startupFailed && state_.startupFailed(),
                              state_.paramsPanelShown && state_.paramsPanelShown(),
                              state_.disableMsgCheck && state_.disableMsgCheck()};
    const ButtonPlan plan = planButtonStates(in);

    for (const QPointer<QWidget>& button : buttons_.toolbar)
        applyLook(button, plan.actions);
    applyLook(buttons_.download, plan.actions);
    applyLook(buttons_.decrypt, plan.actions);
    applyLook(buttons_.mint, plan.actions, true);
    applyLook(buttons_.checkForMessages, plan.checkForMessages);
    applyLook(buttons_.close, plan.close);
    applyLook(buttons_.params, plan.params);
    if (plan.hideStatusPanel && buttons_.statusPanel)
        buttons_.statusPanel->hide();
    if (state_.setMenusPopUp)
        state_.setMenusPopUp(plan.menusPopUp);
    // The work area is only ever enabled here; a plan without the flag leaves it as it is.
    if (plan.enableWorkArea && buttons_.workArea)
        buttons_.workArea->setEnabled(true);

    // Opening the Params panel greys the buttons the same way, but no work waits behind it.
    operationRunning_ = keepPanel && disable && !in.paramsPanelShown;
    // Lets the new looks be painted before the caller starts its work. operationRunning_ is
    // already set, so handlers that run in here see the new state.
    QCoreApplication::processEvents();
    leaveBusyIfIdle();
    return true;
}

bool ActionButtons::PermDisableBtns()
{
    // With keepPanel false this does not count as a running operation, so it does not hold back a
    // waiting action.
    TempDisableBtns(false, true);
    QCoreApplication::processEvents();
    return true;
}

void ActionButtons::whenIdle(std::function<void()> action)
{
    // One action can wait at a time: a new one replaces the earlier one. Even when nothing is
    // running it is queued, not called from here.
    pendingIdle_ = std::move(action);
    leaveBusyIfIdle();
}

void ActionButtons::leaveBusyIfIdle()
{
    if (busy() || !pendingIdle_)
        return;
    // Queued, so that the operation that just ended has returned before the action runs.
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(pendingIdle_));
    // A moved-from std::function has no specified content; clearing it ensures that the action is
    // not started twice.
    pendingIdle_ = nullptr;
}

// Guards are counted, so they may nest: the inner one's end does not release the action while the
// outer one lives.
ActionButtons::BusyGuard::BusyGuard(ActionButtons& owner) : owner_(owner)
{
    ++owner_.guards_;
}

ActionButtons::BusyGuard::~BusyGuard()
{
    --owner_.guards_;
    owner_.leaveBusyIfIdle();
}

void CenterMouse(const QWidget& control, int dx, int dy, bool centerMouseOn, bool& mouseOffsetOnce)
{
    if (!centerMouseOn)
        return;
    QCursor::setPos(centerMouseTarget(control.mapToGlobal(QPoint(0, 0)), control.size(), dx, dy,
                                      mouseOffsetOnce));
    // The offset is used up only by an actual move; with centring off, the flag waits for a later
    // call.
    mouseOffsetOnce = false;
}

} // namespace vl
