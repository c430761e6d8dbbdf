#pragma once

#include <QString>

namespace vl {

// What the Params panel switches in the main window.
class ParamsPanelView
{
public:
    virtual ~ParamsPanelView() = default;

    virtual bool panelShown() const = 0;
    // The panel and its strip with the lock box and "OK".
    virtual void setPanelShown(bool shown) = 0;
    // The panel's fields (the strip stays usable).
    virtual void setFieldsEnabled(bool enabled) = 0;
    // Ticks or unticks the lock box without running its click handling again, and captions the
    // box and its label.
    virtual void showLock(bool locked, const QString& caption) = 0;
    // The grid, the work area and the bar of action buttons.
    virtual void setMainControlsEnabled(bool enabled) = 0;
    virtual void TempDisableBtns(bool keepPanel, bool disable) = 0;
    virtual void enableParamsButton() = 0;
    virtual void hideStatusPanel() = 0;
    // "Last WM: " and the text of "High WM".
    virtual void showLastWatermarkFromField() = 0;
    // The restart question, buttons "Yes" and "No"; true for "Yes".
    virtual bool askRestart(const QString& question) = 0;
    // Empties the passphrase of the next GnuPG run and the decrypt-only entry.
    virtual void wipePassphraseFields() = 0;
    virtual void closeMainWindow() = 0;
};

// The Params panel: opens locked, must be unlocked before anything in it changes, and on closing
// after an unlock offers to quit, because several of its settings take effect only at the next
// start. The two flags are the client's, shared with other operations.
class ParamsPanel
{
public:
    ParamsPanel(ParamsPanelView& view, bool& paramsChanged, bool& mouseOffsetOnce);

    // The "Params" button: opens or closes the panel.
    void ParamsButtonClick();
    // Closes the panel. fromOkButton: the user clicked "OK" (only then is the restart question
    // asked); every other caller closes the panel silently before its own work.
    void ParamsCloseClick(bool fromOkButton);
    // The lock box was ticked or unticked, by the user or by code.
    void CheckBox1Click(bool locked);
    // A click on the lock box's caption label flips the box.
    void LockPanelClick();

    bool locked() const { return locked_; }

private:
    void lock(bool locked);
    void hidePanel();
    // True when the user chose to quit; the main window is then closing.
    bool askRestartAndMaybeQuit();
    void resume();

    ParamsPanelView& view_;
    bool& paramsChanged_;
    bool& mouseOffsetOnce_;
    bool locked_ = true;
};

inline constexpr char kLockedCaption[] = "Locked";
inline constexpr char kUnlockedCaption[] = "Unlocked";
inline constexpr char kRestartQuestion[] =
    "Program should be restarted after any changes to these parameters (exception: 'Decrypt "
    "only'). Quit program?";
inline constexpr char kDefaultStunnelFile[] = "rec-nntps.cfg";

} // namespace vl
