/*
 * Opens, locks and closes the Params panel, and on closing either quits the program or gives the
 * main window back. lock() keeps the flag, the fields and the box in step; each close runs
 * hidePanel(), then perhaps the restart question, then resume() unless the user quits.
 */
#include "params/params_panel.h"

namespace vl {

ParamsPanel::ParamsPanel(ParamsPanelView& view, bool& paramsChanged, bool& mouseOffsetOnce)
    : view_(view), paramsChanged_(paramsChanged), mouseOffsetOnce_(mouseOffsetOnce)
{
}

void ParamsPanel::ParamsButtonClick()
{
    view_.hideStatusPanel();
    // Both ways begin locked, so the panel opens with its fields disabled.
    lock(true);
    if (!view_.panelShown()) {
        view_.setPanelShown(true);
        view_.setMainControlsEnabled(false);
        view_.TempDisableBtns(true, true);
        return;
    }
    hidePanel();
    mouseOffsetOnce_ = true;
    // A yes returns with the main controls still disabled, as the window is closing.
    if (paramsChanged_ && askRestartAndMaybeQuit())
        return;
    resume();
}

void ParamsPanel::ParamsCloseClick(bool fromOkButton)
{
    hidePanel();
    view_.enableParamsButton();
    if (paramsChanged_ && fromOkButton) {
        mouseOffsetOnce_ = true;
        if (askRestartAndMaybeQuit())
            return;
    }
    resume();
}

void ParamsPanel::CheckBox1Click(bool locked)
{
    lock(locked);
    // Unlocking alone counts as a change; no field is compared.
    if (!locked)
        paramsChanged_ = true;
}

void ParamsPanel::LockPanelClick()
{
    CheckBox1Click(!locked_);
}

void ParamsPanel::lock(bool locked)
{
    locked_ = locked;
    view_.setFieldsEnabled(!locked);
    view_.showLock(locked, QString::fromLatin1(locked ? kLockedCaption : kUnlockedCaption));
}

void ParamsPanel::hidePanel()
{
    view_.showLastWatermarkFromField();
    view_.setPanelShown(false);
    lock(true);
}

bool ParamsPanel::askRestartAndMaybeQuit()
{
    if (!view_.askRestart(QString::fromLatin1(kRestartQuestion)))
        return false;
    view_.wipePassphraseFields();
    view_.closeMainWindow();
    return true;
}

void ParamsPanel::resume()
{
    view_.setMainControlsEnabled(true);
    paramsChanged_ = false;
    view_.TempDisableBtns(false, false);
}

} // namespace vl
