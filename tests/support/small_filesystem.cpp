/*
 * Brings about a full or unwritable folder in one of two ways, chosen once by whether the
 * constructor could mount a tmpfs. The flags for filled and read-only record what is in force, so
 * repeated calls do nothing and release() undoes just that. Without a mount, the size limit set by
 * fill() holds for the whole process, not only for this folder.
 */
#include "small_filesystem.h"

#include <QFile>
#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::test {
namespace {

constexpr char kFillerName[] = ".filler";

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

} // namespace

SmallFilesystem::SmallFilesystem()
{
    if (!dir_.isValid())
        return;
    // Small enough to fill at once; large enough for the files a test puts there first.
    mounted_ = ::geteuid() == 0 && ::mount("tmpfs", nativePath(dir_.path()).constData(), "tmpfs",
                                           MS_NOSUID | MS_NODEV, "size=256k,mode=0700") == 0;
}

SmallFilesystem::~SmallFilesystem()
{
    // Comes before dir_ is destroyed, which can delete the folder's contents only with its write
    // bits back.
    release();
    if (mounted_)
        ::umount2(nativePath(dir_.path()).constData(), MNT_DETACH);
}

void SmallFilesystem::fill()
{
    // A second pass would save the lowered limit as savedLimit_, and release() could not bring
    // back the real one.
    if (filled_)
        return;
    filled_ = true;
    if (mounted_) {
        const int fd = ::open(nativePath(filePath(QString::fromLatin1(kFillerName))).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const char block[4096] = {};
        // Ends when write() fails for lack of space; 256k holds at most 64 such blocks.
        while (fd >= 0 && ::write(fd, block, sizeof block) > 0) {
        }
        // The last partial block may still take a few bytes.
        while (fd >= 0 && ::write(fd, block, 1) > 0) {
        }
        if (fd >= 0)
            ::close(fd);
        return;
    }
    // A write past the limit raises SIGXFSZ, which would end the test: ignored, it fails with
    // EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &savedLimit_);
    // Only the soft limit drops to 0. The hard limit stays, so release() may raise the soft one
    // again without privileges.
    const rlimit none{0, savedLimit_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &none);
}

bool SmallFilesystem::canMakeReadOnly() const
{
    return mounted_ || ::geteuid() != 0;
}

void SmallFilesystem::makeReadOnly()
{
    if (readOnly_)
        return;
    readOnly_ = true;
    if (mounted_)
        ::mount(nullptr, nativePath(dir_.path()).constData(), nullptr,
                MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr);
    else
        ::chmod(nativePath(dir_.path()).constData(), 0500);
}

void SmallFilesystem::release()
{
    // Write access comes back first, since the filler cannot be unlinked on a read-only mount.
    if (readOnly_) {
        readOnly_ = false;
        if (mounted_)
            ::mount(nullptr, nativePath(dir_.path()).constData(), nullptr,
                    MS_REMOUNT | MS_NOSUID | MS_NODEV, nullptr);
        else
            ::chmod(nativePath(dir_.path()).constData(), 0700);
    }
    if (filled_) {
        filled_ = false;
        if (mounted_)
            ::unlink(nativePath(filePath(QString::fromLatin1(kFillerName))).constData());
        else
            ::setrlimit(RLIMIT_FSIZE, &savedLimit_);
    }
}

} // namespace vl::test
