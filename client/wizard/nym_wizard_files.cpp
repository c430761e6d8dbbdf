/*
 * Writes the set-up's files through saveFile and puts the nym name into the mint headers, where
 * having nothing to fill counts as success.
 */
#include "wizard/nym_wizard_files.h"

#include "mixmaster/minting.h"
#include "save_file.h"
#include "wizard/nym_package.h"

#include <QFile>

namespace vl {

bool saveNymFile(const QString& path, const QByteArray& bytes, QString* error)
{
    const SaveResult saved = saveFile(path, bytes);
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
