#include "wizard/nym_wizard_files.h"

#include "mixmaster/minting.h"
#include "process/scrub.h"
#include "wizard/nym_package.h"

#include <QFile>

namespace vl {

bool saveNymFile(const QString& path, const QByteArray& bytes, QString* error)
{
    // One of them holds the secret subject: an earlier copy and a new one that failed half-way
    // are scrubbed before their blocks are given back.
    const SaveResult saved = savePlainFile(path, bytes);
    if (!saved && error)
        *error = saved.error;
    return saved.ok;
}

bool fillMintHeaderName(const QString& name, QString* error)
{
    const QString path = mintHeadersPath();
    QFile headers(path);
    if (!headers.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = headers.readAll();
    headers.close();
    // Tested before the rewrite, so a file without the placeholder keeps even its line ends.
    if (!text.contains("your-nym-name-here"))
        return true;
    return saveNymFile(path, fillNymPlaceholder(text, name), error);
}

} // namespace vl
