#pragma once

// The program folder of the tests that start the real main window: the folders and the files
// that every start reads before it asks anything.

#include "file_helpers.h"
#include "startup/program_folder.h"

#include <QByteArray>
#include <QDir>
#include <QLatin1String>
#include <initializer_list>

namespace vl::test {

// Writes name, a path in the program folder, with exactly these bytes.
inline void writeInProgramFolder(const char* name, const QByteArray& bytes)
{
    writeAll(programFolder() + QLatin1String(name), bytes);
}

// The bytes of name in the program folder; empty when it cannot be read.
inline QByteArray readInProgramFolder(const char* name)
{
    return readAll(programFolder() + QLatin1String(name));
}

// Makes System, Stunnel, Mixmaster and the extra folders, and writes the trusted key, Mixmaster's
// settings, the tunnel program and its settings and param.txt.
inline void layOutStartableFolder(std::initializer_list<const char*> extraFolders = {})
{
    const QDir folder(programFolder());
    for (const char* sub : {"System", "Stunnel", "Mixmaster"})
        folder.mkdir(QLatin1String(sub));
    for (const char* sub : extraFolders)
        folder.mkdir(QLatin1String(sub));
    writeInProgramFolder("System/trustedkey.asc", "12345678DEADBEEF\r\n");
    writeInProgramFolder("Mixmaster/mix.cfg", "SENDMAIL old\r\n");
    writeInProgramFolder("Stunnel/stunnel", "");
    writeInProgramFolder("Stunnel/rec.cfg", "foreground = yes\n");
    writeInProgramFolder("param.txt", "stunneldelay=1000\r\n");
}

} // namespace vl::test
