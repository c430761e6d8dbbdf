#pragma once

#include "gpg/gpg_command.h"
#include "startup/client_state.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vl {

// The string value of a registry key of the current user, or defaultValue when it cannot be read.
QString ReadRegString(const QString& key, const QString& valueName, const QString& defaultValue);

// One reason GnuPG cannot be used, as the user is told it.
struct GpgCheckFailure
{
    QString message;
    bool gnupgNotAvailable = false; // the key-name list then shows "GnuPG N/A"
    bool operator==(const GpgCheckFailure&) const = default;
};

// The user-defined GnuPG paths of param.txt, line by line in file order: "gnupgpath=",
// "pubkeyringpath=" and "seckeyringpath=" set the paths of settings, each missing file is one
// failure, and the key-ring option is formed when the secret key ring is found (so the public
// key-ring line must come first to take part in it). Relative paths are taken from P.
QList<GpgCheckFailure> locateUserDefinedGpg(const QStringList& paramLines, ParamSettings& settings,
                                            GpgOptions& gpg);

// The test of an installed GnuPG from the registry value "gpgProgram" (readValue empty: the value
// is missing); every "gpa" in any letter case is read as "gpg2".
std::optional<GpgCheckFailure> checkRegisteredGpg(const QString& gpgProgram);
QString registeredGpgFileName(const QString& gpgProgram);

// The whole test: the user-defined paths when asked for, else the registry's word. An empty list
// means GnuPG may be used.
QList<GpgCheckFailure> locateGpg(const QStringList& paramLines, bool userDefGpgPaths,
                                 ParamSettings& settings, GpgOptions& gpg);

// What every GnuPG run of the client shares: P + "GnuPG/gpg", the home folder and key ring of
// the options, and the key-id option.
GpgSettings clientGpgSettings(const GpgOptions& gpg);

// The user's key as "--local-user" takes it: its fingerprint, so that no other key with the same
// address is picked. Empty while the user's key was not found.
QString localUserArgument(const GpgOptions& gpg);

inline constexpr char kGnuPGRegistryKey[] = "\\SOFTWARE\\GNU\\GnuPG";
inline constexpr char kGpgNotAvailableText[] = "GnuPG N/A";
inline constexpr char kGpgPathNotFoundText[] =
    "'GnuPG' doesn't seem to be installed or path not found.  Install or point to 'GnuPG' and "
    "restart program (see Help file).";
inline constexpr char kGpgPublicKeyNotFoundText[] =
    "'GnuPG' public key not found.  Install or point to 'GnuPG' and restart program (see Help "
    "file).";
inline constexpr char kGpgSecretKeyNotFoundText[] =
    "'GnuPG' secret key not found.  Install or point to 'GnuPG' and restart program (see Help "
    "file).";
inline constexpr char kGpgNotInstalledText[] =
    "'GnuPG' doesn't seem to be installed.  Install or point to 'GnuPG' and restart 'Vesperline' "
    "(see Help file).";
inline constexpr char kGpgInstalledNoPathText[] =
    "'GnuPG' seem to be installed, but path not found!";

} // namespace vl
