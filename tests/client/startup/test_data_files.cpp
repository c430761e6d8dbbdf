/*
 * Checks the small helpers that filter digits, write one-line files and create the files of the
 * System folder. EnsureSystemFiles works on the process-wide program folder, so that has to be set
 * before it is called.
 */
#include "startup/data_files.h"
#include "startup/digits_only.h"
#include "startup/program_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(DigitsOnly, KeepsTheDecimalDigitsInOrder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},    {"abc", ""},     {"12 345", "12345"}, {"stunneldelay=4500ms", "4500"},
        {"-7", "7"}, {"\xd9\xa3", ""} /* an Arabic-Indic digit is no decimal digit here */};
    for (const auto& [text, digits] : cases)
        EXPECT_EQ(DigitsOnly(QString::fromUtf8(text)), QLatin1String(digits)) << text;
}

TEST(WriteFileSafe, WritesOneLineWithCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.txt"));
    ASSERT_TRUE(WriteFileSafe(path, QStringLiteral("first")));
    // The second write goes to the same path with a shorter text, so the read below shows that the
    // old content was replaced and not appended to or partly left.
    ASSERT_TRUE(WriteFileSafe(path, QStringLiteral("line")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "line\r\n");
    // The parent folder is not created on the way; the write reports failure instead.
    EXPECT_FALSE(WriteFileSafe(dir.filePath(QStringLiteral("missing/one.txt")), QString()));
}

TEST(EnsureSystemFiles, CreatesMissingFilesAndLeavesOthersAlone)
{
    QTemporaryDir dir;
    setProgramFolder(dir.path());
    // Without the System folder nothing can be created, and that is no error.
    EXPECT_TRUE(EnsureSystemFiles());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("System")));
    {
        // The inner block closes the file, so its text is on disk before EnsureSystemFiles looks
        // at the folder. An existing file must keep these exact bytes.
        QFile f(dir.filePath(QStringLiteral("System/Addresses.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("; my recipients\r\nalice\r\n");
    }
    EXPECT_TRUE(EnsureSystemFiles());
    for (const QString& name : systemFileNames())
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("System/") + name)))
            << name.toStdString();
    QFile kept(dir.filePath(QStringLiteral("System/Addresses.txt")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "; my recipients\r\nalice\r\n");
    // The log did not exist before, so it must have been created, and without any content.
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("System/log.txt"))).size(), 0);
}

} // namespace
} // namespace vl
