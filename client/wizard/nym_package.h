#pragma once

#include <QByteArray>
#include <QString>

namespace vl {

// The fixed parameters of the nym's key pair: RSA key and subkey of this many bits, no expiry.
inline constexpr char kNymKeyLength[] = "4096";

// The parameter text of gpg's batch key generation, each line ending in CR LF, for gpg's standard
// input only: it holds the passphrase (in no "%echo" line). UTF-8; the caller wipes it after use.
QByteArray keyGenerationParameters(const QString& name, const QString& email,
                                   const QString& passphrase,
                                   const QString& keyLength = QLatin1String(kNymKeyLength));

// What is encrypted to the nym server: the exported public key with its line breaks as CR LF and
// ending in one, then "Hsub: " and the hSub string on a line of its own.
QByteArray nymPackageText(const QByteArray& publicKeyArmour, const QString& hSub);

// The configuration message for Mixmaster: "To: ", the chain, the subject, an empty line, then the
// lines of the encrypted package, each line ending in CR LF.
QString nymConfigurationMessage(const QString& configAddress, const QString& encryptedArmour);

// The mint header template with every "your-nym-name-here" (letter case respected) replaced by the
// name, line breaks as CR LF.
QByteArray fillNymPlaceholder(const QByteArray& mintHeaders, const QString& name);

// Line breaks (CR LF, LF or a lone CR) as CR LF.
QByteArray withCrLf(const QByteArray& text);

} // namespace vl
