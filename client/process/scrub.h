#pragma once

#include "save_file.h"

#include <QString>
#include <functional>

namespace vl {

// Overwrites the file three times, each pass as many lines as the file had bytes, each line the
// byte 255 and CR LF, then leaves it empty. Every pass writes over the old bytes in place from
// the first byte and is flushed to disk before the next; only the end truncates, since a file
// truncated first would give its old blocks back untouched. A missing file is left alone and
// every error ends the scrub silently. The file is not deleted: that is the caller's choice.
void ScrubFile(const QString& fileName);
// The same scrub of the file open on fd (read and write), which stays open; fileName names it
// for the pass observer.
void ScrubDescriptor(int fd, const QString& fileName);
// Scrubs the file and then deletes it; a missing file is left alone.
void ScrubAndDelete(const QString& fileName);

// Saves a file of plain text the one way files are saved: the earlier file stays whole until the
// new one has replaced it and is then scrubbed, and a new file that could not be written whole is
// scrubbed before it goes.
SaveResult savePlainFile(const QString& path, QByteArrayView bytes);

// Writes a working file (one a child program reads or writes, scrubbed after use) in place, whole
// and flushed; false with the reason in *reason.
bool writeWorkingFile(const QString& fileName, const QByteArray& bytes, QString* reason);

// Called after each pass has reached the disk (pass 1 to 3); lets tests look at the file.
using ScrubPassObserver = std::function<void(const QString& fileName, int pass)>;
ScrubPassObserver setScrubPassObserver(ScrubPassObserver observer);

} // namespace vl
