/*
 * Gets the fingerprint of the key in a given file by letting gpg list that file and parsing the
 * colon records. A failure comes back as an error text with an empty fingerprint.
 */
#include "gpg/trusted_key.h"

#include "gpg/gpg_keys.h"
#include "startup/program_folder.h"

#include <QFileInfo>

namespace vl {

QString trustedKeyPath()
{
    return programFolder() + QStringLiteral("System/trustedkey.asc");
}

TrustedKey readTrustedKey(const GpgSettings& settings, const QString& keyFile)
{
    TrustedKey key;
    // Tested first so that a missing file gets its own message and gpg is not started.
    if (!QFileInfo(keyFile).isFile()) {
        key.error = keyFile + QStringLiteral(" is missing.");
        return key;
    }
    GpgRun run;
    run.arguments = {QStringLiteral("--with-colons"), QStringLiteral("--fixed-list-mode"),
                     QStringLiteral("--show-keys"), keyFile};
    run.withKeyrings = false;
    const GpgResult shown = runGpg(settings, std::move(run));
    if (!shown.process.started()) {
        key.error = shown.process.errorText;
        return key;
    }
    const QList<ListedKey> keys = parseKeyListing(shown.process.output);
    // parseKeyListing counts a key only once it has a user ID, so a key without one also ends
    // here. The listing decides, not gpg's exit code.
    if (keys.isEmpty() || keys.first().fingerprint.isEmpty()) {
        key.error = keyFile + QStringLiteral(" holds no public key.");
        return key;
    }
    key.fingerprint = keys.first().fingerprint;
    return key;
}

} // namespace vl
