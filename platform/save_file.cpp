#include "save_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl {
namespace {

// The file a save replaces: a symbolic link is followed, so the link itself stays.
QString replacedFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

SaveResult failure(const QString& path, const QString& reason)
{
    return {
        false,
        QStringLiteral("Could not write %1: %2. The file was left as it was.").arg(path, reason)};
}

SaveResult failure(const QString& path, int errorCode)
{
    return failure(path, qt_error_string(errorCode));
}

constexpr int kSuffixLength = 8;
constexpr char kSuffixCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// The new file until it has replaced the old one: removed on every way out before that, scrubbed
// first when the save asks for it.
class PendingFile
{
public:
    PendingFile(int fd, QByteArray name, const SaveOptions& options)
        : fd_(fd), name_(std::move(name)), options_(options)
    {
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile()
    {
        if (!name_.isEmpty() && options_.scrub) {
            const int fd = fd_ >= 0 ? fd_ : ::open(name_.constData(), O_RDWR | O_CLOEXEC);
            if (fd >= 0)
                options_.scrub(fd, QFile::decodeName(name_));
            if (fd != fd_ && fd >= 0)
                ::close(fd);
        }
        if (fd_ >= 0)
            ::close(fd_);
        if (!name_.isEmpty())
            ::unlink(name_.constData());
    }

    int fd() const { return fd_; }
    const QByteArray& name() const { return name_; }
    // Closes the file; false with errno set when the close reported an error.
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    void renamed() { name_.clear(); }

private:
    int fd_;
    QByteArray name_;
    const SaveOptions& options_;
};

// The replaced file, held open across the rename so that its blocks can be scrubbed once the new
// file stands in its place.
class ReplacedFile
{
public:
    ReplacedFile(const QByteArray& name, bool wanted)
        : fd_(wanted ? ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC) : -1)
    {
    }
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;
    ~ReplacedFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

QByteArray randomSuffix()
{
    QByteArray suffix(kSuffixLength, '\0');
    for (char& c : suffix)
        c = kSuffixCharacters[QRandomGenerator::global()->bounded(
            int(sizeof(kSuffixCharacters) - 1))];
    return suffix;
}

bool writeAll(int fd, QByteArrayView bytes)
{
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// The rename is durable only once the folder's entry is on disk as well. A folder that cannot be
// synced (some file systems refuse) costs durability after a crash, not the save.
void syncFolderOf(const QByteArray& fileName)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(fileName)).path());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

SaveResult saveFile(const QString& path, QByteArrayView bytes, const SaveOptions& options)
{
    if (path.isEmpty())
        return failure(path, QStringLiteral("no file name"));
    const QByteArray target = QFile::encodeName(replacedFile(path));

    struct stat old
    {
    };
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (!exists && errno != ENOENT)
        return failure(path, errno);
    if (exists && !S_ISREG(old.st_mode))
        return failure(path, QStringLiteral("it is not a plain file"));

    // A new file gets the usual permissions less the umask; a replaced one keeps its own.
    const mode_t createMode = exists ? S_IRUSR | S_IWUSR : 0666;
    int fd = -1;
    QByteArray tempName;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        tempName = target + '.' + randomSuffix();
        fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    createMode);
        if (fd < 0 && errno != EEXIST)
            return failure(path, errno);
    }
    if (fd < 0)
        return failure(path, EEXIST);
    PendingFile pending(fd, tempName, options);

    if (exists && ::fchmod(fd, old.st_mode & 07777) != 0)
        return failure(path, errno);
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0 || !pending.close())
        return failure(path, errno);
    const ReplacedFile replaced(target, exists && options.scrub);
    if (::rename(pending.name().constData(), target.constData()) != 0)
        return failure(path, errno);
    pending.renamed();
    syncFolderOf(target);
    if (replaced.fd() >= 0)
        options.scrub(replaced.fd(), path);
    return {true, QString()};
}

QStringList unfinishedSaves(const QString& path)
{
    const QFileInfo info(path);
    const QString prefix = info.fileName() + QLatin1Char('.');
    QStringList found;
    const QDir folder = info.dir();
    for (const QString& name :
         folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (name.size() != prefix.size() + kSuffixLength || !name.startsWith(prefix))
            continue;
        const QStringView suffix = QStringView(name).mid(prefix.size());
        if (std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
                return c.unicode() < 128 &&
                       std::strchr(kSuffixCharacters, char(c.unicode())) != nullptr;
            }))
            found.append(folder.filePath(name));
    }
    return found;
}

} // namespace vl
