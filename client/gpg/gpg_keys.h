#pragma once

#include "gpg/gpg_command.h"

#include <QList>
#include <QString>
#include <optional>

namespace vl {

// One key of GnuPG's listing, as the client uses it.
struct ListedKey
{
    QString name;           // the user ID up to the blank before "<"; empty without "<"
    QString keyId;          // the last 8 hex digits of the key id
    QString email;          // between the first "<" and the first ">"
    QString fingerprint;    // of the primary key
    bool secretKey = false; // the secret key that signs for it is present
    bool operator==(const ListedKey&) const = default;
};

// Reads the keys of a "--with-colons --fixed-list-mode --with-secret --list-keys" listing, in
// listing order. A key counts once its first user ID has been read; later user IDs, subkeys and
// every other line are passed over.
QList<ListedKey> parseKeyListing(const QString& listing);

// The key lists and the user's key after the rules of the listing.
struct KeyLists
{
    QList<ListedKey> keys; // the two hidden lists, in listing order
    ListedKey userKey;     // empty fields: not found
    bool userKeyFound() const { return !userKey.keyId.isEmpty(); }
};

// The user's key is the last key whose name equals userKeyName exactly and whose secret key is
// present; it is chosen before the removal. Then the keys named in removeKeyNames (comma
// separated, each trimmed) are dropped, first by name, then by key id, and with them every key
// whose trimmed name is empty.
KeyLists applyKeyRules(QList<ListedKey> keys, const QString& userKeyName,
                       const QString& removeKeyNames);

// The listing run: working folder P, output captured.
GpgRun keyListingRun();

// Why a listing run cannot be read as a key listing: gpg could not be started, exited with an
// error, or printed something that is neither a colon record nor one of its own diagnostics.
// The text says it as gpg did; nothing when the listing can be read (even when it holds no key).
std::optional<QString> keyListingFailure(const GpgResult& listed);

} // namespace vl
