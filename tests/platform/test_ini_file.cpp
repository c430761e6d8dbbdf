/*
 * Checks vl::IniFile by round trips on real files: bytes are written to a temporary folder,
 * loaded, edited through setValue and remove, saved, and then compared byte for byte or loaded
 * again. What a save writes back unchanged comes from the earlier load, so each test that edits an
 * existing file loads it first. An empty section name addresses the lines that stand before the
 * first header. The last test writes to a file system that is filled just before the save, to see
 * the old file outlive a failed one.
 */
#include "file_helpers.h"
#include "ini_file.h"
#include "small_filesystem.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using vl::test::readAll;
using vl::test::writeAll;

} // namespace

TEST(IniFile, KeepsUnknownKeysCommentsAndOrderAcrossASave)
{
    // The input ends its lines with a bare LF, while the expected bytes have CRLF throughout, so a
    // save also gives untouched lines the same line end.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    writeAll(path, "; kept\n[Form1]\nOther=1,2\nTop=5\n\n[Extra]\nk=v = w\n");
    vl::IniFile ini;
    ASSERT_TRUE(ini.load(path));
    EXPECT_EQ(ini.value(QStringLiteral("Form1"), QStringLiteral("Other")), QStringLiteral("1,2"));
    // A line is split at its first equals sign; the second one, with its blanks, belongs to the
    // value.
    EXPECT_EQ(ini.value(QStringLiteral("Extra"), QStringLiteral("k")), QStringLiteral("v = w"));
    // Top exists, so its line is rewritten where it stands. Left is new and goes after the last
    // key of Form1 but before the blank line that sets off [Extra]. The section New is unknown and
    // is added at the end of the file.
    ini.setValue(QStringLiteral("Form1"), QStringLiteral("Top"), QStringLiteral("7"));
    ini.setValue(QStringLiteral("Form1"), QStringLiteral("Left"), QStringLiteral("8"));
    // A null value still writes a line, "x=", and does not count as a removal.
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
    // A failed load leaves the object usable: it has no sections, a lookup gives the caller's
    // default, and values can be set in it afterwards.
    EXPECT_FALSE(ini.load(dir.filePath(QStringLiteral("none.ini"))));
    EXPECT_TRUE(ini.sections().isEmpty());
    EXPECT_EQ(ini.value(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("d")),
              QStringLiteral("d"));
    ini.setValue(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_FALSE(ini.save(dir.filePath(QStringLiteral("no/such/folder/x.ini"))));
    EXPECT_FALSE(ini.errorString().isEmpty());
}

TEST(IniFile, BytesThatAreNotUtf8SurviveASaveAndReadAsLatin1)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vesperline.ini"));
    // Written on a system with its own code page: "caf\xe9" is Latin-1, never valid UTF-8.
    const QByteArray before = "; r\xe9sum\xe9 \xff\xfe\r\n[Form1]\r\nNewsGroupNm_Text=caf\xe9\r\n"
                              "Unknown\x80Key=\x81\x82\r\n[Se\xe7tion]\r\nk=\xe0\r\n";
    writeAll(path, before);
    vl::IniFile ini;
    ASSERT_TRUE(ini.load(path));
    EXPECT_EQ(ini.value(QStringLiteral("Form1"), QStringLiteral("NewsGroupNm_Text")),
              QStringLiteral("caf\u00e9"));
    EXPECT_EQ(ini.value(QStringLiteral("Se\u00e7tion"), QStringLiteral("k")),
              QStringLiteral("\u00e0"));

    // The new key lands at the end of Form1, directly before the next header. The expected bytes
    // are therefore the old ones cut at "[Se", with the new line put between the halves.
    ini.setValue(QStringLiteral("Form1"), QStringLiteral("Form1_Left"), QStringLiteral("10"));
    ASSERT_TRUE(ini.save(path));
    const qsizetype nextSection = before.indexOf("[Se");
    EXPECT_EQ(readAll(path),
              before.left(nextSection) + "Form1_Left=10\r\n" + before.mid(nextSection))
        << "every line it did not change is written as read";

    // A changed value goes out in the file's own encoding where it fits, else in UTF-8, and
    // reads back the same.
    ini.setValue(QStringLiteral("Form1"), QStringLiteral("NewsGroupNm_Text"),
                 QStringLiteral("na\u00efve"));
    // U+0416 has no Latin-1 byte, so this value goes out as two UTF-8 bytes, while U+00EF in the
    // other value stays the single byte EF. The file then holds both encodings, and reading both
    // values back right means that one Latin-1 line must not decide how the rest is read.
    ini.setValue(QStringLiteral("Form1"), QStringLiteral("UsersPublicKeys_Text"),
                 QStringLiteral("\u0416nym"));
    ASSERT_TRUE(ini.save(path));
    const QByteArray after = readAll(path);
    EXPECT_TRUE(after.contains("NewsGroupNm_Text=na\xefve\r\n"));
    EXPECT_TRUE(after.contains("UsersPublicKeys_Text=\xd0\x96nym\r\n"));
    vl::IniFile again;
    ASSERT_TRUE(again.load(path));
    EXPECT_EQ(again.value(QStringLiteral("Form1"), QStringLiteral("NewsGroupNm_Text")),
              QStringLiteral("na\u00efve"));
    EXPECT_EQ(again.value(QStringLiteral("Form1"), QStringLiteral("UsersPublicKeys_Text")),
              QStringLiteral("\u0416nym"));
}

TEST(IniFile, Utf8FileStaysUtf8AndKeepsItsByteOrderMark)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    writeAll(path, "\xef\xbb\xbf[Form1]\r\nName=caf\xc3\xa9\r\n");
    vl::IniFile ini;
    ASSERT_TRUE(ini.load(path));
    // If the mark were taken as part of the first line, that line would not begin with a bracket
    // and Form1 would not be found.
    EXPECT_EQ(ini.sections(), QStringList{QStringLiteral("Form1")});
    EXPECT_EQ(ini.value(QStringLiteral("Form1"), QStringLiteral("Name")),
              QStringLiteral("caf\u00e9"));
    // U+00E9 would fit Latin-1, but it goes out as C3 A9 because this file is UTF-8.
    ini.setValue(QStringLiteral("Form1"), QStringLiteral("Other"), QStringLiteral("\u00e9"));
    ASSERT_TRUE(ini.save(path));
    EXPECT_EQ(readAll(path), "\xef\xbb\xbf[Form1]\r\nName=caf\xc3\xa9\r\nOther=\xc3\xa9\r\n");
}

// A line that merely begins with the bytes of a byte order mark, in a file that began with
// none, is never taken for one: not where it stands, and not once the line above it is gone and
// it opens the file. Only a mark the file started with is one.
TEST(IniFile, OnlyAMarkTheFileBeganWithIsAByteOrderMark)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    // The same three bytes stand before a line that is not valid UTF-8 and before one that is,
    // since the two are decoded differently.
    for (const QByteArray& second :
         {QByteArray("\xef\xbb\xbfKey=caf\xe9"), QByteArray("\xef\xbb\xbfKey=caf\xc3\xa9")}) {
        SCOPED_TRACE(second.toStdString());
        writeAll(path, "First=1\r\n" + second + "\r\n");
        vl::IniFile ini;
        ASSERT_TRUE(ini.load(path));
        // Index 1 is the line after First. QList::value gives an empty string if there is no such
        // key, so the check below fails without an access out of range.
        const QString key = ini.keys(QString()).value(1);
        EXPECT_TRUE(key.endsWith(QStringLiteral("Key")) && key.size() > 3)
            << "the three bytes stay part of the key";
        // Removing First makes the line with the three bytes the first one, where a later load
        // could mistake them for a mark. The check after the save looks at the end of the file
        // alone, which leaves room for something written ahead of that line.
        ASSERT_TRUE(ini.remove(QString(), QStringLiteral("First")));
        ASSERT_TRUE(ini.save(path));
        EXPECT_TRUE(readAll(path).endsWith(second + "\r\n")) << "the line is written as read";

        vl::IniFile again;
        ASSERT_TRUE(again.load(path));
        EXPECT_EQ(again.keys(QString()), QStringList{key});
        EXPECT_EQ(again.value(QString(), key), ini.value(QString(), key));
        ASSERT_TRUE(again.save(path));
        vl::IniFile third;
        ASSERT_TRUE(third.load(path));
        EXPECT_EQ(third.keys(QString()), QStringList{key}) << "and stays so at every save";
    }
}

TEST(IniFile, SectionWithoutANameKeepsItsHeaderAndItsKeys)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    // "[]" has an empty name and "  [ ]  " the name of one blank; the blanks outside the brackets
    // do not count.
    writeAll(path, "top=0\r\n[Form1]\r\nTop=5\r\n[]\r\nTop=99\r\n  [ ]  \r\nx=1\r\n");
    vl::IniFile ini;
    ASSERT_TRUE(ini.load(path));
    EXPECT_EQ(ini.sections(),
              (QStringList{QStringLiteral("Form1"), QString(), QStringLiteral(" ")}));
    ini.setValue(QStringLiteral("Form1"), QStringLiteral("Top"), QStringLiteral("6"));
    ASSERT_TRUE(ini.save(path));
    EXPECT_EQ(readAll(path), "top=0\r\n[Form1]\r\nTop=6\r\n[]\r\nTop=99\r\n  [ ]  \r\nx=1\r\n");
    vl::IniFile again;
    ASSERT_TRUE(again.load(path));
    // If the save dropped the "[]" header, Top=99 would fall under Form1 and there would be two
    // Top lines in that section.
    EXPECT_EQ(again.value(QStringLiteral("Form1"), QStringLiteral("Top")), QStringLiteral("6"));
}

TEST(IniFile, SaveOnAFullDiskFailsAndKeepsTheOldFile)
{
    vl::test::SmallFilesystem fs;
    ASSERT_TRUE(fs.valid());
    const QString path = fs.filePath(QStringLiteral("vesperline.ini"));
    const QByteArray old = "[Form1]\r\nForm1_Left=10\r\n";
    writeAll(path, old);
    vl::IniFile ini;
    ASSERT_TRUE(ini.load(path));
    ini.setValue(QStringLiteral("Form1"), QStringLiteral("Form1_Left"), QStringLiteral("20"));
    // The disk is filled only after the old file is written and loaded, so that the save is the
    // step that runs out of room.
    fs.fill();
    EXPECT_FALSE(ini.save(path));
    EXPECT_TRUE(ini.errorString().contains(path)) << ini.errorString().toStdString();
    EXPECT_EQ(readAll(path), old);
}
