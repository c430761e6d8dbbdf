#pragma once

#include "gpg/gpg_command.h"
#include "startup/client_state.h"

#include <QString>
#include <optional>

namespace vl {

// What the GnuPG operations on the work area need of the window: the work area, the modal box
// and the red "Invalid Passphrase" panel. The window implements it; tests script it.
class WorkAreaGpgView
{
public:
    virtual ~WorkAreaGpgView() = default;

    virtual QString workAreaText() const = 0;
    virtual void setWorkAreaText(const QString& text) = 0;
    // The modal box, kind 1.
    virtual void notice(const QString& text) = 0;
    // The modal box, kind 2, with these button captions (empty: the box's own); true for the
    // first button.
    virtual bool ask(const QString& question, const QString& first, const QString& second) = 0;
    // The modal box, kind 21, masked; true with the typed text for the first button.
    virtual bool askPassphrase(const QString& prompt, const QString& first, const QString& second,
                               QString& entered) = 0;
    // The application's error box: a failure that asking again would not mend.
    virtual void errorBox(const QString& text) = 0;
    // "Invalid Passphrase" for 2000 ms.
    virtual void showInvalidPassphrase() = 0;
};

// Where and as whom the operations run gpg.
struct WorkAreaGpgContext
{
    GpgSettings gpg;
    QString folder;                   // the exchange files' folder, P
    QString localUser;                // the user's key, as "--local-user" takes it
    bool sessionPassphraseOn = false; // "Session Passphrase" is ticked
};

// The passphrase of one attempt: the kept session passphrase when reuse is allowed and one is
// kept, else the answer to "Enter Passphrase:". Nothing when the prompt was cancelled.
std::optional<QString> attemptPassphrase(WorkAreaGpgView& view, const ClientState& state,
                                         bool reuseSession);

inline constexpr char kEnterPassphraseText[] = "Enter Passphrase:";
inline constexpr char kPgpMessageBegin[] = "-----BEGIN PGP MESSAGE-----";
inline constexpr char kPgpMessageEnd[] = "-----END PGP MESSAGE-----";
inline constexpr char kPgpSignedMessageBegin[] = "-----BEGIN PGP SIGNED MESSAGE-----";

} // namespace vl
