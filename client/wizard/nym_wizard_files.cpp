#include "wizard/nym_wizard_files.h"

#include "startup/file_save.h"
#include "startup/program_folder.h"
#include "wizard/nym_package.h"

#include <QFile>

namespace vl {

bool saveNymFile(const QString& path, QByteArrayView bytes, QString* error)
{
    QString reason;
    if (saveWholeFile(path, bytes, &reason))
        return true;
    if (error)
        *error = QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + reason;
    return false;
}

bool fillMintHeaderName(const QString& name, QString* error)
{
    const QString path = programFolder() + QStringLiteral("System/MintHeaders.txt");
    QFile headers(path);
    if (!headers.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = headers.readAll();
    headers.close();
    if (!text.contains("your-nym-name-here"))
        return true;
    return saveNymFile(path, fillNymPlaceholder(text, name), error);
}

} // namespace vl
