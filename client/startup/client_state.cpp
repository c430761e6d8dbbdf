/*
 * Wipes both passphrases on request and once more at destruction.
 */
#include "startup/client_state.h"

#include "secure_memory.h"

namespace vl {

ClientState::~ClientState()
{
    wipeSecrets();
}

void ClientState::wipeSecrets()
{
    wipe(SessionPassphrase);
    wipe(DecryptPassphrase);
}

} // namespace vl
