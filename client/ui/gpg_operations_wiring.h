#pragma once

#include "gpg/decryption.h"

#include <QObject>
#include <functional>

namespace vl {

class ParamsPanelWiring;
class TForm1;
class WindowLifecycle;

// The GnuPG commands of the main window: "Decrypt Message" and the work area's verification,
// clear-signing, encryptions and the plain copy's return. Each handler is a public method, for
// the button, the menus and the grid to call.
class GpgOperationsWiring final : public QObject, private DecryptionView
{
    Q_OBJECT
public:
    GpgOperationsWiring(TForm1& form, WindowLifecycle& lifecycle, ParamsPanelWiring& params);

    // "Decrypt Message": DecryptMsg with the action buttons disabled meanwhile.
    void DecryptButtonClick();
    void DecryptMsg();
    void VerifySignature1Click();
    void ClearsignMessageClick();
    // To the recipient chosen last (EncryptRecipient), signed while "(Sign)" is ticked.
    void EncryptToClick();
    void SymmetricEncryptClick();
    void ReturnOrigionalMsg1Click();

    // The grid's deferred step (its one-shot timer at 1 ms), armed after a decryption; set by
    // the grid.
    void setGridTimerArm(std::function<void()> arm) { armGridTimer_ = std::move(arm); }

    // How the window's GnuPG runs go now: the settings, P, the user's key, "Throw Key ID" and
    // "Session Passphrase" as they stand.
    WorkAreaGpgContext context() const;

private:
    // WorkAreaGpgView
    QString workAreaText() const override;
    void setWorkAreaText(const QString& text) override;
    void notice(const QString& text) override;
    bool ask(const QString& question, const QString& first, const QString& second) override;
    bool askPassphrase(const QString& prompt, const QString& first, const QString& second,
                       QString& entered) override;
    void errorBox(const QString& text) override;
    void showInvalidPassphrase() override;
    // DecryptionView
    void closeParamsPanel() override;
    void hideStatusPanel() override;
    void verifySignature() override;
    void setGridEnabled(bool enabled) override;
    void enableActionButtons() override;
    void pointAtDecryptButton() override;
    void armGridTimer() override;

    TForm1& form_;
    WindowLifecycle& lifecycle_;
    ParamsPanelWiring& params_;
    std::function<void()> armGridTimer_;
};

} // namespace vl
