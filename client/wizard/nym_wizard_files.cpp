#include "wizard/nym_wizard_files.h"

#include "startup/program_folder.h"
#include "wizard/nym_package.h"

#include <QFile>
#include <QSaveFile>

namespace vl {

bool saveNymFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
        file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString();
    file.cancelWriting();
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
