#pragma once

#include "icmp_echo.h"
#include "mixmaster/minting.h"

#include <QDateTime>
#include <QObject>
#include <functional>

namespace vl {

class ParamsPanelWiring;
class TForm1;
class WindowLifecycle;

// "Mint/Send Message" on the main window: the button's handler and the mint's and the send's
// view of the window's controls and boxes.
class MintWiring final : public QObject, private MintView
{
    Q_OBJECT
public:
    MintWiring(TForm1& form, WindowLifecycle& lifecycle, ParamsPanelWiring& params);

    // The clear-signing that "Always ClearSign" runs before a mint. Until one is set, the mint
    // goes on without it (and says so in the log).
    void setClearSign(std::function<void()> clearSign) { clearSign_ = std::move(clearSign); }
    // The echo and the clock of the send; tests put their own. A null echo: the system's.
    void setIcmpEcho(IcmpEcho* echo) { echo_ = echo; }
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    void MintButtonClick();

private:
    MintOptions options() const;

    // SendView
    QString workAreaText() const override;
    void setWorkAreaText(const QString& text) override;
    void caretToStart() override;
    void notice(const QString& text) override;
    bool ask(const QString& text, const QString& first, const QString& second) override;
    bool askWhileEditing(const QString& text, const QString& first, const QString& second) override;
    IcmpEcho& icmpEcho() override;
    QDateTime now() const override;
    // MintView
    void closeParamsPanel() override;
    void hideStatus() override;
    void showOfflineStatus(const QString& text) override;
    bool StartFetcherShell() override;
    void clearSign() override;
    bool askPassphrase(const QString& prompt, QString& entered) override;
    void showInvalidPassphrase() override;

    TForm1& form_;
    WindowLifecycle& lifecycle_;
    ParamsPanelWiring& params_;
    std::function<void()> clearSign_;
    IcmpEcho* echo_ = nullptr;
    SystemIcmpEcho IdIcmpClient1; // the echo of the program
    std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTime(); };
};

} // namespace vl
