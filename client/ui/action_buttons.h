#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>

namespace vl {

enum class ButtonLook
{
    Unchanged,
    Disabled, // not enabled, italic, grey
    Enabled,  // enabled, normal, navy ("Mint/Send Message" in its own red)
};

struct ButtonStateInput
{
    bool keepPanel = false;
    bool disable = false;
    bool startupFailed = false;
    bool paramsPanelShown = false;
    bool disableMsgCheck = false; // "Disable 'Check for Messages'"
};

// What one call of TempDisableBtns does, as a pure function of the state.
struct ButtonPlan
{
    ButtonLook actions = ButtonLook::Unchanged; // toolbars, Download, Decrypt, Mint
    ButtonLook checkForMessages = ButtonLook::Unchanged;
    ButtonLook close = ButtonLook::Unchanged;
    ButtonLook params = ButtonLook::Unchanged;
    bool hideStatusPanel = false;
    bool menusPopUp = false; // the automatic pop-up of the work-area and grid menus
    bool enableWorkArea = false;
    bool operator==(const ButtonPlan&) const = default;
};

// A failed start-up turns every enabling call into a disabling one; an idle disabled state
// (keepPanel false) still leaves Close and Params usable; an open Params panel keeps its button.
ButtonPlan planButtonStates(const ButtonStateInput& in);

// Where CenterMouse puts the pointer: the control's centre on the screen plus the offsets, 70
// pixels further right once after the Params panel closed.
QPoint centerMouseTarget(QPoint controlTopLeftOnScreen, QSize controlSize, int dx, int dy,
                         bool offsetOnce);

// The controls that TempDisableBtns switches, as the main window holds them.
struct ActionButtonSet
{
    QList<QPointer<QWidget>> toolbar; // both toolbar strips
    QPointer<QWidget> checkForMessages;
    QPointer<QWidget> download;
    QPointer<QWidget> decrypt;
    QPointer<QWidget> mint;
    QPointer<QWidget> close;
    QPointer<QWidget> params;
    QPointer<QWidget> workArea;
    QPointer<QWidget> statusPanel;
};

// Applies the looks to the main window's action buttons and keeps the busy state of the client:
// an operation runs from TempDisableBtns(true, true) until the next call that enables or idles,
// and the first activation holds a BusyGuard for its whole run. While busy, a re-activation
// re-enables nothing and a close request waits until the operation has ended.
class ActionButtons
{
public:
    struct State
    {
        std::function<bool()> startupFailed;
        std::function<bool()> paramsPanelShown;
        std::function<bool()> disableMsgCheck;
        std::function<void(bool popUp)> setMenusPopUp;
    };

    ActionButtons(ActionButtonSet buttons, State state);

    bool TempDisableBtns(bool keepPanel, bool disable);
    // TempDisableBtns(false, true), then pending window messages are processed.
    bool PermDisableBtns();

    bool busy() const { return operationRunning_ || guards_ > 0; }
    // Runs action from the event loop once the client is no longer busy. The close request
    // uses it; a later request replaces an earlier one.
    void whenIdle(std::function<void()> action);

    class BusyGuard
    {
    public:
        explicit BusyGuard(ActionButtons& owner);
        BusyGuard(const BusyGuard&) = delete;
        BusyGuard& operator=(const BusyGuard&) = delete;
        ~BusyGuard();

    private:
        ActionButtons& owner_;
    };

    static void applyLook(QWidget* button, ButtonLook look, bool mint = false);

private:
    void leaveBusyIfIdle();

    ActionButtonSet buttons_;
    State state_;
    bool operationRunning_ = false;
    int guards_ = 0;
    std::function<void()> pendingIdle_;
};

// Moves the pointer onto the control when "centermouse=1" is set, and clears the one-time offset.
void CenterMouse(const QWidget& control, int dx, int dy, bool centerMouseOn, bool& mouseOffsetOnce);

} // namespace vl
