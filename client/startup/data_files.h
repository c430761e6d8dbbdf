#pragma once

#include <QString>
#include <QStringList>

namespace vl {

// P + "System/log.txt": the log of checks and downloads.
QString messageLogPath();

// The data files under P + "System/" that start-up creates empty when missing, in that order.
const QStringList& systemFileNames();

// Creates each missing data file empty; an existing file is never opened for writing, and a
// file that cannot be created is skipped. Always true.
bool EnsureSystemFiles();

// Writes a one-line file: the text and one CR LF, through saveFile. False on any error; the
// file is then left as it was.
bool WriteFileSafe(const QString& fileName, const QString& text);

} // namespace vl
