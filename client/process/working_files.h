#pragma once

#include <QString>
#include <QStringList>

namespace vl {

// The files the GnuPG operations exchange with gpg in P, each relative to P.
const QStringList& gpgExchangeFileNames();

// Every working file an operation writes, relative to P: the GnuPG exchange files, the saved plain
// work area, the nym set-up's package and hSub string, and the message handed to Mixmaster. Each
// operation scrubs and deletes its own on its way out; a run cut off (killed, a power cut) leaves
// them behind, and the start-up and the close scrub and delete whatever is left.
const QStringList& workingFileNames();

// Scrubs and deletes each working file found in programFolder (ending in "/"), and every
// unfinished save of one; every error is ignored.
void removeWorkingFiles(const QString& programFolder);

} // namespace vl
