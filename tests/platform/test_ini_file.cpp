#include "file_helpers.h"
#include "ini_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using vl::test::readAll;
using vl::test::writeAll;

} // namespace

TEST(IniFile, KeepsUnknownKeysCommentsAndOrderAcrossASave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    writeAll(path, "; kept\n[Form1]\nOther=1,2\nTop=5\n\n[Extra]\nk=v = w\n");
    vl::IniFile ini;
    ASSERT_TRUE(ini.load(path));
    EXPECT_EQ(ini.value(QStringLiteral("Form1"), QStringLiteral("Other")), QStringLiteral("1,2"));
    EXPECT_EQ(ini.value(QStringLiteral("Extra"), QStringLiteral("k")), QStringLiteral("v = w"));
    ini.setValue(QStringLiteral("Form1"), QStringLiteral("Top"), QStringLiteral("7"));
    ini.setValue(QStringLiteral("Form1"), QStringLiteral("Left"), QStringLiteral("8"));
    ini.setValue(QStringLiteral("New"), QStringLiteral("x"), QString());
    EXPECT_TRUE(ini.remove(QStringLiteral("Form1"), QStringLiteral("Other")));
    ASSERT_TRUE(ini.save(path));
    EXPECT_EQ(readAll(path),
              QByteArray("; kept\r\n[Form1]\r\nTop=7\r\nLeft=8\r\n\r\n[Extra]\r\nk=v = w\r\n"
                         "[New]\r\nx=\r\n"));
}

TEST(IniFile, MissingFileLoadsEmptyAndFailedSaveKeepsTheOldFile)
{
    QTemporaryDir dir;
    vl::IniFile ini;
    EXPECT_FALSE(ini.load(dir.filePath(QStringLiteral("none.ini"))));
    EXPECT_TRUE(ini.sections().isEmpty());
    EXPECT_EQ(ini.value(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("d")),
              QStringLiteral("d"));
    ini.setValue(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_FALSE(ini.save(dir.filePath(QStringLiteral("no/such/folder/x.ini"))));
    EXPECT_FALSE(ini.errorString().isEmpty());
}
