#pragma once

#include "gpg/gpg_command.h"

#include <QString>

namespace vl {

// The nym server's key as the client was given it: the fingerprint of the first public key in
// P + "System/trustedkey.asc", read by gpg without importing anything. Empty when the file holds
// no key gpg can read; *error then says why.
QString trustedKeyFingerprint(const GpgSettings& settings, QString* error = nullptr);

// The fingerprint of the first "pub" record of a "--with-colons" listing.
QString firstPrimaryFingerprint(const QByteArray& colonListing);

} // namespace vl
