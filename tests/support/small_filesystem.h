#pragma once

#include <QString>
#include <QTemporaryDir>
#include <sys/resource.h>

namespace vl::test {

// A folder whose file system a test can fill up or make read-only, to see what a save does when
// the disk is full or the folder cannot be written. Where the test may mount (as root) the folder
// is a small tmpfs of its own, filled to its last block or remounted read-only: the real failure.
// Elsewhere the same failures are brought about for this process alone: a full disk by a file
// size limit of 0 (writes fail with EFBIG), a read-only folder by taking away its write bits.
class SmallFilesystem
{
public:
    SmallFilesystem();
    ~SmallFilesystem();
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    bool valid() const { return dir_.isValid(); }
    // Whether the folder is a tmpfs of its own (else the failures are brought about per process).
    bool mounted() const { return mounted_; }
    // False where neither way works (root without the right to mount ignores write bits).
    bool canMakeReadOnly() const;
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

    // From here on no file in the folder can grow, until release().
    void fill();
    // From here on nothing in the folder can be created, changed or removed, until release().
    void makeReadOnly();
    // Undoes fill() and makeReadOnly().
    void release();

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    bool filled_ = false;
    bool readOnly_ = false;
    rlimit savedLimit_{};
};

} // namespace vl::test
