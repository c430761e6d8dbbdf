/*
 * Lists the files that operations leave in the program folder and clears them away. The longer
 * list is built from the GnuPG exchange list, so a name added there is also cleaned up by
 * removeWorkingFiles.
 */
#include "process/working_files.h"

#include "process/scrub.h"
#include "save_file.h"

#include <QFile>
#include <QFileInfo>

namespace vl {

const QStringList& gpgExchangeFileNames()
{
    static const QStringList names{QStringLiteral("dec.bat"),     QStringLiteral("enc.gpg"),
                                   QStringLiteral("encrypt.txt"), QStringLiteral("encrypt.txt.gpg"),
                                   QStringLiteral("plain.txt"),   QStringLiteral("sign.sig"),
                                   QStringLiteral("sign.txt"),    QStringLiteral("sym.gpg"),
                                   QStringLiteral("sym.txt"),     QStringLiteral("txt.sig")};
    return names;
}

const QStringList& workingFileNames()
{
    static const QStringList names =
        gpgExchangeFileNames() +
        QStringList{QStringLiteral("pubkey.txt"), QStringLiteral("encrypted.txt"),
                    QStringLiteral("System/msgtemp.txt"), QStringLiteral("GnuPG/hSub.txt"),
                    QStringLiteral("Mixmaster/mailout.txt")};
    return names;
}

void removeWorkingFiles(const QString& programFolder)
{
    for (const QString& name : workingFileNames()) {
        // Plain concatenation, hence the ending "/": "/p/" gives "/p/dec.bat", but "/p" would give
        // "/pdec.bat". The link check below comes before any scrub, because opening a link opens
        // its target and the passes would overwrite that file.
        const QString path = programFolder + name;
        for (const QString& unfinished : unfinishedSaves(path))
            ScrubAndDelete(unfinished);
        // No operation writes through a link: one found here goes, and what it names stays.
        if (QFileInfo(path).isSymLink())
            QFile::remove(path);
        else
            ScrubAndDelete(path);
    }
}

} // namespace vl
