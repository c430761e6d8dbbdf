#include "gpg/trusted_key.h"

#include "startup/program_folder.h"

#include <QList>

namespace vl {

QString firstPrimaryFingerprint(const QByteArray& colonListing)
{
    bool inPrimary = false;
    for (QByteArray line : colonListing.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QList<QByteArray> fields = line.split(':');
        const QByteArray& type = fields.front();
        if (type == "pub") {
            inPrimary = true;
        } else if (type == "fpr" && inPrimary && fields.size() > 9) {
            return QString::fromLatin1(fields.at(9));
        } else if (type == "sub" || type == "ssb") {
            inPrimary = false;
        }
    }
    return {};
}

QString trustedKeyFingerprint(const GpgSettings& settings, QString* error)
{
    GpgRun run;
    run.withKeyrings = false;
    run.arguments = {QStringLiteral("--with-colons"), QStringLiteral("--show-keys"),
                     programFolder() + QStringLiteral("System/trustedkey.asc")};
    const GpgResult listed = runGpg(settings, run);
    const QString fingerprint = firstPrimaryFingerprint(listed.process.output.toLatin1());
    if (fingerprint.isEmpty() && error) {
        *error = listed.process.started()
                     ? QStringLiteral("System/trustedkey.asc holds no key that gpg can read.")
                     : listed.process.errorText;
    }
    return fingerprint;
}

} // namespace vl
