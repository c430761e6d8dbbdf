#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>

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
    QPointer<QWidget> window; // the main window, whose input waits while the client is busy
};

// Applies the looks to the main window's action buttons and keeps the busy state of the client.
//
// Every operation that a button, a toolbar button or a menu item starts holds a BusyGuard from
// its click to its end; those that grey the buttons hold an Operation, which disables them at
// its start and enables them at its end, and meanwhile turns every other call of
// TempDisableBtns into a disabling one (closing the Params panel inside an operation gives
// nothing back). While busy, the main window keeps painting but takes no user input but what a
// Passage lets through (the box or panel the operation waits on lives in a window of its own),
// a re-activation re-enables nothing, and a close request waits until the operation has ended.
// Input that arrived meanwhile is dropped at the end rather than delivered to the buttons
// that are enabled again.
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
    ~ActionButtons();
    ActionButtons(const ActionButtons&) = delete;
    ActionButtons& operator=(const ActionButtons&) = delete;

    bool TempDisableBtns(bool keepPanel, bool disable);
    // TempDisableBtns(false, true), then pending window messages are processed.
    bool PermDisableBtns();

    bool busy() const { return guards_ > 0; }
    // An Operation runs: the buttons keep their grey look until it has ended.
    bool holdsLooks() const { return operations_ > 0; }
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

    // A BusyGuard that greys the buttons for its whole life and gives them back at its end
    // (after a failed start-up: Close and Params only).
    class Operation
    {
    public:
        explicit Operation(ActionButtons& owner);
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;
        ~Operation();

    private:
        ActionButtons& owner_;
        BusyGuard guard_;
    };

    // Lets one control and its children take input while the client is busy: the download's
    // progress bar (its cancel), the work area while a box waits for the user's edit.
    class Passage
    {
    public:
        Passage(ActionButtons& owner, QWidget* control);
        Passage(const Passage&) = delete;
        Passage& operator=(const Passage&) = delete;
        ~Passage();

    private:
        ActionButtons& owner_;
        QPointer<QWidget> control_;
    };

    // Holds the input of one more window (a record window during its scrub) for its life; what
    // arrived meanwhile is dropped at its end.
    class InputHold
    {
    public:
        InputHold(ActionButtons& owner, QWidget* window);
        InputHold(const InputHold&) = delete;
        InputHold& operator=(const InputHold&) = delete;
        ~InputHold();

    private:
        ActionButtons& owner_;
        QPointer<QWidget> window_;
    };

    static void applyLook(QWidget* button, ButtonLook look, bool mint = false);

private:
    class InputGate;

    void applyPlan(const ButtonPlan& plan);
    void enterBusy();
    void leaveBusy();
    void leaveBusyIfIdle();

    ActionButtonSet buttons_;
    State state_;
    int guards_ = 0;
    int operations_ = 0;
    std::unique_ptr<InputGate> gate_;
    std::function<void()> pendingIdle_;
};

// Moves the pointer onto the control when "centermouse=1" is set, and clears the one-time offset.
void CenterMouse(const QWidget& control, int dx, int dy, bool centerMouseOn, bool& mouseOffsetOnce);

} // namespace vl
