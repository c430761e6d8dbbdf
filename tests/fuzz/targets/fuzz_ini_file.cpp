// The INI reader and writer: any file loads, and what a save writes loads and saves to the same
// bytes again, so no load and save changes a file's structure twice.
#include "ini_file.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Every input is saved three times, each synced to disk: on a memory file system where there
    // is one.
    static QTemporaryDir dir(QFile::exists(QStringLiteral("/dev/shm"))
                                 ? QStringLiteral("/dev/shm/vl-fuzz-ini-XXXXXX")
                                 : QString());
    const QString first = dir.filePath(QStringLiteral("first.ini"));
    const QString second = dir.filePath(QStringLiteral("second.ini"));
    QFile input(first);
    if (!input.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        input.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        __builtin_trap();
    input.close();

    vl::IniFile ini;
    if (!ini.load(first))
        __builtin_trap();
    for (const QString& section : ini.sections())
        for (const QString& key : ini.keys(section))
            static_cast<void>(ini.value(section, key));
    if (!ini.save(second))
        __builtin_trap();
    const QByteArray saved = readAll(second);

    vl::IniFile again;
    if (!again.load(second) || !again.save(first) || readAll(first) != saved)
        __builtin_trap();
    // Every section keeps its keys: none moves into a neighbour.
    if (again.sections() != ini.sections())
        __builtin_trap();
    for (const QString& section : ini.sections())
        if (again.keys(section) != ini.keys(section))
            __builtin_trap();

    // With a line removed, the others keep their keys: bytes that begin the file only now are no
    // byte order mark.
    for (const QString& section : ini.sections() + QStringList{QString()}) {
        QStringList keys = ini.keys(section);
        if (keys.isEmpty() || !ini.remove(section, keys.takeFirst()) || !ini.save(second))
            continue;
        vl::IniFile removed;
        if (!removed.load(second) || removed.keys(section) != keys)
            __builtin_trap();
        break;
    }

    // A value set and saved reads back as set.
    again.setValue(QStringLiteral("Form1"), QStringLiteral("Form1_Left"), QStringLiteral("10"));
    if (!again.save(second))
        __builtin_trap();
    vl::IniFile third;
    if (!third.load(second) ||
        third.value(QStringLiteral("Form1"), QStringLiteral("Form1_Left")) != QStringLiteral("10"))
        __builtin_trap();
    return 0;
}
