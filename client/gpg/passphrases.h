#pragma once

#include "gpg/gpg_command.h"
#include "startup/client_state.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace vl {

// What a passphrase test found out.
struct PassphraseTest
{
    bool accepted = false;
    // Set when the run failed for another reason than the passphrase (gpg could not be
    // started, no agent, no such key): the runner's or gpg's own words.
    QString error;
};

// Whether the passphrase unlocks the user's key (localUser, as "--local-user" takes it): a fixed
// text is clear-signed in folder (normally P) through "sign.txt" and "sign.sig", which are
// scrubbed and deleted afterwards. The agent's cache is flushed around the run, so only the
// passphrase itself can make it pass. No key, no test: refused.
PassphraseTest TestSavePrimPW(const GpgSettings& settings, const QString& localUser,
                              const QString& passphrase, const QString& folder);

// The files GnuPG operations exchange in P; a cancelled session prompt scrubs and deletes
// whichever of them exist.
const QStringList& operationFileNames();
void removeOperationFiles(const QString& folder);

// What the session prompt needs from the window.
struct SessionPromptCalls
{
    // The modal entry box, masked: true with the text for the first button, false for the
    // second (or a close without a button).
    std::function<bool(const QString& prompt, QString& entered)> ask;
    std::function<PassphraseTest(const QString& passphrase)> test;
    std::function<void(const QString& text)> notice; // the modal box, kind 1
    // The application's error box, for gpg that cannot be run; unset: the notice.
    std::function<void(const QString& text)> errorBox;
    std::function<void()> showInvalidPassphrase; // the red panel for 2000 ms
    std::function<void(bool keepPanel, bool disable)> tempDisableBtns;
    std::function<void(bool ticked)> setSessionPassphraseTicked;
    // "Decrypt on click": enabled, or disabled and unticked.
    std::function<void(bool enabled)> setDecryptOnClickEnabled;
    // The ten exchange files scrubbed and deleted.
    std::function<void()> removeOperationFiles;
};

// Asks for the session passphrase until one is accepted (it is then kept in
// state.SessionPassphrase) or the prompt is cancelled. When the test fails for another reason
// than the passphrase, its error is told in the error box and the prompt ends as a cancelled one
// would, without its notice and its clean-up. True, except when the program is asked to end
// while the prompt waits or tests: then it is abandoned at once, without a box, and the answer is
// false.
bool AskSessionPassphrase(ClientState& state, const QString& keyName,
                          const SessionPromptCalls& calls);

QString sessionPromptText(const QString& keyName);

// "Session Passphrase" chosen in the menu: a kept passphrase is dropped, else one is asked for.
struct SessionMenuCalls
{
    std::function<bool()> isTicked;
    std::function<void(bool ticked)> setTicked;
    std::function<void(bool enabled)> setDecryptOnClickEnabled;
    std::function<void()> ask; // AskSessionPassphrase
};
void KeepPasswordSession1Click(ClientState& state, const SessionMenuCalls& calls);

// What the all-messages panel's answer needs from the window.
struct AllMessagesCalls
{
    std::function<PassphraseTest(const QString& passphrase)> test;
    std::function<void()> untickDecryptOnly; // its handler hides the panel
    std::function<void()> hidePanel;
    std::function<void()> showRefusal; // the red entry and "Invalid passphrase." for 2000 ms
    std::function<void(const QString& text)> notice;
    // The application's error box, for gpg that cannot be run; unset: the notice.
    std::function<void(const QString& text)> errorBox;
};

// The panel's "OK" (or Enter) with the entered text: it becomes the all-messages passphrase and,
// once accepted, the session passphrase too (the menu's tick is left as it is). A refused text
// stays the all-messages passphrase until the panel is cancelled or answered again.
void PassphraseOK2Click(ClientState& state, const QString& entered, const AllMessagesCalls& calls);

inline constexpr char kSessionCanceledText[] = "C*Session passphrase canceled.";
inline constexpr char kTestPassphraseText[] = "Test passphrase";

} // namespace vl
