#pragma once

#include <QString>
#include <optional>

namespace vl {

// A folder of the program's own that cannot be written, and why.
struct UnwritableFolder
{
    QString folder;
    QString reason;
};

// The program folder and the folders below it that the program writes to (System/, GnuPG/,
// Mixmaster/, where present), the first that cannot be written; none when all can. A
// read-only folder would otherwise show itself only later, as files that seem to be missing.
std::optional<UnwritableFolder> findUnwritableFolder(const QString& programFolder);

// The notice for it.
QString unwritableFolderNotice(const UnwritableFolder& unwritable);

} // namespace vl
