/*
 * Chooses the passphrase for one gpg attempt; with reuseSession false the kept one is passed over
 * and the user is asked.
 */
#include "gpg/work_area_operation.h"

#include "secure_memory.h"

namespace vl {

std::optional<QString> attemptPassphrase(WorkAreaGpgView& view, const ClientState& state,
                                         bool reuseSession)
{
    if (reuseSession && !state.SessionPassphrase.isEmpty())
        return state.SessionPassphrase;
    QString entered;
    if (view.askPassphrase(QLatin1String(kEnterPassphraseText), QString(), QString(), entered))
        return entered;
    // A cancelled prompt may still have filled in some text.
    wipe(entered);
    return std::nullopt;
}

} // namespace vl
