#pragma once

#include "gpg/gpg_command.h"

#include <QString>

namespace vl {

// P + "System/trustedkey.asc": the nym server's public key as the client was given it.
QString trustedKeyPath();

// The nym server's key: the fingerprint of the first key in the file, as gpg reads it without
// importing anything. Messages for the nym server go to exactly this key, never to whichever key
// of the ring carries the server's address in a user ID.
struct TrustedKey
{
    QString fingerprint; // empty: error says why
    QString error;
};
TrustedKey readTrustedKey(const GpgSettings& settings, const QString& keyFile);

} // namespace vl
