#pragma once

#include <QString>
#include <functional>

namespace vl {

class TForm1;

// What the key, menu and passphrase operations ask of the rest of the window. The main window
// starts with the modal box for the boxes and no-ops elsewhere; the parts that own the button
// states and the encryption put theirs in.
struct WindowCalls
{
    std::function<void(const QString& text)> notice; // the modal box, kind 1
    // The modal box, kind 21, masked: true with the text for the first button.
    std::function<bool(const QString& prompt, QString& entered)> askPassphrase;
    std::function<void(const QString& text)> errorBox; // the application's error box
    std::function<void(bool keepPanel, bool disable)> tempDisableBtns;
    std::function<void()> encryptToClick; // the encryption to EncryptRecipient
};

// The calls through the form's modal box; the button states and the encryption do nothing.
WindowCalls modalBoxCalls(TForm1& form);

// Whether GnuPG may be used, from the GnuPG paths of param.txt (with "Use user defined GnuPG
// paths") or the registry. Each reason against is told in its own box, and then the start-up
// has failed: the key-name list reads "GnuPG N/A" (where the reason says so) and the action
// buttons are disabled.
bool TestForGpg(TForm1& form, const WindowCalls& calls);

// The start-up's key listing: TestForGpg, then GnuPG's key list fills the two hidden key lists
// (names and 8-character ids, each item carrying its key's fingerprint as data), UserKeyFound,
// LocalUserKey and UserKeyFingerprint. False when GnuPG may not be used or cannot be run; a
// listing without the user's key is true (the first activation reports the missing key).
bool AcquireGpgKeys(TForm1& form, const WindowCalls& calls);

} // namespace vl
