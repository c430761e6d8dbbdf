/*
 * Works out whether GnuPG can be used and turns the paths it finds into options for later gpg
 * runs. locateGpg either walks the lines of param.txt or tests the registry value, and it returns
 * problems as a list instead of stopping at them. The param.txt branch also fills the key-ring
 * option in GpgOptions, which clientGpgSettings translates into GpgSettings, so locating has to
 * come before that translation. Relative paths are resolved against the program folder.
 */
#include "gpg/gpg_locator.h"

#include "registry.h"
#include "startup/param_file.h"
#include "startup/program_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace vl {
namespace {

constexpr qsizetype kPathMax = 255;
const QString kInvalidGpgProgram = QStringLiteral("Invalid gpgProgram filename");

// A relative path names a file below P, the folder the program runs in.
QString fromProgramFolder(const QString& path)
{
    // An empty path must stay empty: absoluteFilePath would turn it into the program folder
    // itself.
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return QDir(programFolder()).absoluteFilePath(path);
}

bool fileExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(fromProgramFolder(path)).isFile();
}

// gpg 2.2 keeps secret keys in the home folder's private-keys-v1.d: a named GnuPG 1 secret ring
// that is gone after its migration still counts when that folder is there.
bool secretKeysExist(const QString& path, const GpgOptions& gpg)
{
    if (fileExists(path))
        return true;
    const QString keysFolder = QStringLiteral("private-keys-v1.d");
    QStringList homes;
    // The named ring's own folder is tried even when the ring file is gone: for "keys/secring.gpg"
    // that leads to keys/private-keys-v1.d below the program folder.
    if (!path.isEmpty())
        homes << QFileInfo(fromProgramFolder(path)).absolutePath();
    if (gpg.GpgHomeDirOpt.size() == 2)
        homes << fromProgramFolder(gpg.GpgHomeDirOpt.at(1));
    for (const QString& home : homes) {
        if (QFileInfo(QDir(home).filePath(keysFolder)).isDir())
            return true;
    }
    return false;
}

std::optional<QString> valueOf(const QString& line, const char* key)
{
    // The cut comes before ExpandDotPath, so the limit holds for the text taken from the line and
    // not for the expanded path.
    if (const auto value = valueAfterPrefix(line, QLatin1String(key)))
        return ExpandDotPath(value->left(kPathMax));
    return std::nullopt;
}

} // namespace

QString ReadRegString(const QString& key, const QString& valueName, const QString& defaultValue)
{
    return readCurrentUserRegistryValue(key, valueName).value_or(defaultValue);
}

QList<GpgCheckFailure> locateUserDefinedGpg(const QStringList& paramLines, ParamSettings& settings,
                                            GpgOptions& gpg)
{
    QList<GpgCheckFailure> failures;
    // Carries the public ring from its line to a later "seckeyringpath=" line. If the secret ring
    // comes first this is still empty, and GpgKeyringOpts is set to an empty list.
    QStringList publicKeyringOpt;
    for (const QString& line : paramLines) {
        if (const auto path = valueOf(line, "gnupgpath=")) {
            settings.GpgExePath = *path;
            if (!fileExists(*path))
                failures.append({QLatin1String(kGpgPathNotFoundText), true});
        } else if (const auto path = valueOf(line, "pubkeyringpath=")) {
            settings.PubKeyringPath = *path;
            if (fileExists(*path))
                publicKeyringOpt = {QStringLiteral("--no-default-keyring"),
                                    QStringLiteral("--keyring"), fromProgramFolder(*path)};
            else
                failures.append({QLatin1String(kGpgPublicKeyNotFoundText), true});
        } else if (const auto path = valueOf(line, "seckeyringpath=")) {
            settings.SecKeyringPath = *path;
            // secretKeysExist reads GpgHomeDirOpt, so the home folder counts here only if that
            // option was filled in before the call.
            if (secretKeysExist(*path, gpg))
                gpg.GpgKeyringOpts = publicKeyringOpt; // "--secret-keyring" only warns in 2.2
            else
                failures.append({QLatin1String(kGpgSecretKeyNotFoundText), true});
        }
    }
    return failures;
}

QString registeredGpgFileName(const QString& gpgProgram)
{
    // replace works in place, hence the copy: "C:/GnuPG/gpa.exe" becomes "C:/GnuPG/gpg2.exe".
    QString name = gpgProgram;
    static const QRegularExpression gpa(QStringLiteral("gpa"),
                                        QRegularExpression::CaseInsensitiveOption);
    return name.replace(gpa, QStringLiteral("gpg2"));
}

std::optional<GpgCheckFailure> checkRegisteredGpg(const QString& gpgProgram)
{
    if (gpgProgram == kInvalidGpgProgram)
        return GpgCheckFailure{QLatin1String(kGpgNotInstalledText), true};
    // An empty registry value also ends here, since an empty path is no file. This failure leaves
    // gnupgNotAvailable false.
    if (!QFileInfo(registeredGpgFileName(gpgProgram)).isFile())
        return GpgCheckFailure{QLatin1String(kGpgInstalledNoPathText), false};
    return std::nullopt;
}

QList<GpgCheckFailure> locateGpg(const QStringList& paramLines, bool userDefGpgPaths,
                                 ParamSettings& settings, GpgOptions& gpg)
{
    if (userDefGpgPaths)
        return locateUserDefinedGpg(paramLines, settings, gpg);
    // The platform layer reads no key that cannot be opened; on Linux none ever opens, and then
    // nothing is tested.
    const QString key = QLatin1String(kGnuPGRegistryKey);
    const QString valueName = QStringLiteral("gpgProgram");
    if (!readCurrentUserRegistryValue(key, valueName))
        return {};
    settings.GpgExePath = QStringLiteral("gpg");
    if (auto failure = checkRegisteredGpg(ReadRegString(key, valueName, kInvalidGpgProgram)))
        return {*failure};
    return {};
}

GpgSettings clientGpgSettings(const GpgOptions& gpg)
{
    GpgSettings settings;
    // This is plain concatenation, so programFolder() has to end with a separator. GpgExePath
    // plays no part in the choice.
    settings.program = programFolder() + QStringLiteral("GnuPG/gpg");
    if (gpg.GpgHomeDirOpt.size() == 2)
        settings.homeFolder = fromProgramFolder(gpg.GpgHomeDirOpt.at(1));
    // Three entries are what locateUserDefinedGpg builds, with the ring's path last; an empty list
    // leaves publicKeyring untouched.
    if (gpg.GpgKeyringOpts.size() == 3)
        settings.publicKeyring = gpg.GpgKeyringOpts.at(2);
    settings.throwKeyIdsOption = gpg.ThrowKeyIdsOpt;
    return settings;
}

QString localUserArgument(const GpgOptions& gpg)
{
    return gpg.UserKeyFingerprint;
}

} // namespace vl
