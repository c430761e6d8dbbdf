#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>

namespace vl {

// The outcome of one save. error is a sentence for the user: which file, why, and that it was
// left as it was.
struct SaveResult
{
    bool ok = false;
    QString error;

    explicit operator bool() const { return ok; }
};

// How a save of plain text gives its bytes back to the file system. scrub overwrites the file open
// on fd where it lies (fileName names it for the record): it runs on the old file once the new
// one has replaced it, and on the new file when the save fails, before that is removed.
struct SaveOptions
{
    std::function<void(int fd, const QString& fileName)> scrub;
};

// The one way the programs rewrite a file: the bytes go to a new file in the same folder, every
// write is checked, the new file is synced to disk and only then renamed over the old one. On any
// error the new file is removed and the old one is left exactly as it was (a full disk never
// leaves an empty or cut file behind). An existing file keeps its permissions; a symbolic link
// is followed, so the file it names is replaced and the link stays.
SaveResult saveFile(const QString& path, QByteArrayView bytes, const SaveOptions& options = {});

// The new files of saves of path that never reached their rename (the program was killed in
// between): they may hold whatever the save was writing.
QStringList unfinishedSaves(const QString& path);

} // namespace vl
