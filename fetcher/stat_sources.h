#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vl {

// The fetcher's two input files in its "System/" folder.
QString statUrlsPath(const QString& programFolder);      // one stats base address per line
QString statAllPingerPath(const QString& programFolder); // the allpingers.txt address

// The lines of a text file (CR LF or LF); nothing when it cannot be read.
std::optional<QStringList> readTextLines(const QString& path);

// Every item longer than 3 characters gets a final "/" when it has none; shorter ones (blank
// lines among them) stay as they are.
QStringList statUrlItems(const QStringList& lines);

// The address alone: blank lines around it dropped, white space trimmed.
QString pingerAddressFrom(const QStringList& lines);

// True when the first argument, in any letter case, is "-autoupdate".
bool isAutoUpdateSwitch(const QStringList& argumentsAfterProgram);

} // namespace vl
