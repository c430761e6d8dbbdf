#include "process/scrub.h"

#include <QCoreApplication>
#include <QFile>
#include <unistd.h>

namespace vl {
namespace {

constexpr int kPasses = 3;
// Whole lines per block; window messages are processed once per block.
constexpr qint64 kLinesPerBlock = 21845;

ScrubPassObserver& passObserver()
{
    static ScrubPassObserver observer;
    return observer;
}

bool writePass(QFile& file, qint64 lines, const QByteArray& block)
{
    if (!file.seek(0))
        return false;
    for (qint64 left = lines; left > 0;) {
        const qint64 now = qMin(left, kLinesPerBlock);
        if (file.write(block.constData(), now * 3) != now * 3) {
            // A full disk stops the pass where the file would grow: what it overwrote in place
            // still goes to disk, or the old blocks would stay there once the file is deleted.
            file.flush();
            ::fsync(file.handle());
            return false;
        }
        left -= now;
        QCoreApplication::processEvents();
    }
    return file.flush() && ::fsync(file.handle()) == 0;
}

void scrubOpenFile(QFile& file, const QString& fileName)
{
    const qint64 lines = file.size();
    QByteArray block;
    block.reserve(kLinesPerBlock * 3);
    for (qint64 i = 0; i < kLinesPerBlock; ++i)
        block.append("\xff\r\n", 3);
    for (int pass = 1; pass <= kPasses; ++pass) {
        if (!writePass(file, lines, block))
            return;
        if (passObserver())
            passObserver()(fileName, pass);
    }
    if (file.resize(0) && file.flush())
        ::fsync(file.handle());
}

} // namespace

bool writeWorkingFile(const QString& fileName, const QByteArray& bytes, QString* reason)
{
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        file.write(bytes) == bytes.size() && file.flush())
        return true;
    if (reason)
        *reason = file.errorString();
    return false;
}

void ScrubAndDelete(const QString& fileName)
{
    if (!QFile::exists(fileName))
        return;
    ScrubFile(fileName);
    QFile::remove(fileName);
}

ScrubPassObserver setScrubPassObserver(ScrubPassObserver observer)
{
    return std::exchange(passObserver(), std::move(observer));
}

void ScrubFile(const QString& fileName)
{
    QFile file(fileName);
    // ReadWrite without Truncate: the passes must land on the file's own blocks.
    if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        scrubOpenFile(file, fileName);
}

void ScrubDescriptor(int fd, const QString& fileName)
{
    QFile file;
    if (file.open(fd, QIODevice::ReadWrite, QFileDevice::DontCloseHandle))
        scrubOpenFile(file, fileName);
}

SaveResult savePlainFile(const QString& path, QByteArrayView bytes)
{
    return saveFile(path, bytes, {ScrubDescriptor});
}

} // namespace vl
