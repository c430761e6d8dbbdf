#pragma once

#include "gpg/passphrases.h"
#include "secret_entry.h"

#include <QObject>

class QLineEdit;

namespace vl {

class TForm1;
struct WindowCalls;

// The passphrase controls of the main window: the session passphrase prompt and its menu item,
// "Decrypt only" with the all-messages passphrase panel, and the red "Invalid Passphrase" panel.
// Passphrases go from the entry straight to the test and the client state; no widget keeps one.
class PassphraseControls final : public QObject
{
    Q_OBJECT
public:
    PassphraseControls(TForm1& form, const WindowCalls& calls);

    // Asks for the session passphrase until it is accepted or cancelled (the first activation
    // with "Session Passphrase" ticked, and the menu item). False when the program was asked to
    // end meanwhile: the prompt was then abandoned without a box.
    bool AskSessionPassphrase();

    void KeepPasswordSession1Click();
    void DecryptOnlyClick();
    void PassphraseOK2Click();
    void PassphraseCancel2Click();
    void ShowPassphrase2Click();

    // Shows InvalidPph for 2000 ms.
    void showInvalidPassphrase();
    // Whether the passphrase unlocks the user's key.
    PassphraseTest testPassphrase(const QString& passphrase);

private:
    void showAllMessagesRefusal();
    void setDecryptOnClickEnabled(bool enabled);
    void emptyMaskEdit2();

    TForm1& form_;
    const WindowCalls& calls_;
};

inline constexpr char kAllMessagesPromptText[] = "Enter Passphrase to decrypt all messages:";
inline constexpr char kAllMessagesRefusedText[] = "Invalid passphrase.";

} // namespace vl
