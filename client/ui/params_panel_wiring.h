#pragma once

#include "params/params_panel.h"

#include <QObject>

class QPushButton;

namespace vl {

class TForm1;
class WindowLifecycle;

// The Params panel and the option toggles on the main window: wires the panel's buttons, its
// lock and the single-field actions to the panel's logic.
class ParamsPanelWiring final : public QObject, private ParamsPanelView
{
    Q_OBJECT
public:
    ParamsPanelWiring(TForm1& form, WindowLifecycle& lifecycle);

    ParamsPanel& panel() { return panel_; }
    // Other operations close the panel silently before their own work.
    void closeSilently() { panel_.ParamsCloseClick(false); }

    void DefaultStunnelFileClick();
    void DisableMsgCheckClick();
    void UserDefGpgPathsClick();
    void ThrowKeyID1Click();
    void WarnKeyID1DblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ParamsPanelView
    bool panelShown() const override;
    void setPanelShown(bool shown) override;
    void setFieldsEnabled(bool enabled) override;
    void showLock(bool locked, const QString& caption) override;
    void setMainControlsEnabled(bool enabled) override;
    void TempDisableBtns(bool keepPanel, bool disable) override;
    void enableParamsButton() override;
    void hideStatusPanel() override;
    void showLastWatermarkFromField() override;
    bool askRestart(const QString& question) override;
    void wipePassphraseFields() override;
    void closeMainWindow() override;

    TForm1& form_;
    WindowLifecycle& lifecycle_;
    ParamsPanel panel_;
};

} // namespace vl
