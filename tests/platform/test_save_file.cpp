/*
 * Checks that saveFile either puts the complete new contents at a path or reports failure and
 * leaves what was there alone. SmallFilesystem provides the full disk and the read-only folder,
 * and its calls need an order: the old file is written first, then the folder is filled or locked,
 * then the save is tried. Folder listings after the saves look for leftover files.
 */
#include "file_helpers.h"
#include "save_file.h"
#include "small_filesystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vl {
namespace {

using test::readAll;
using test::writeAll;

// Masks off the file type and keeps the permission, set-id and sticky bits; 0 when the file cannot
// be examined.
mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Sorted by name, so that the result can be compared with a literal list; subfolders are left out.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// The fault this guards against: a small write is only buffered, the flush at the end fails on
// the full disk, and the empty new file still replaces the old one.
TEST(SaveFile, FullDiskKeepsTheOldBytesAndSaysWhichFileAndWhy)
{
    test::SmallFilesystem fs;
    ASSERT_TRUE(fs.valid());
    const QString path = fs.filePath(QStringLiteral("vesperline.ini"));
    const QByteArray old = "[Form1]\r\nForm1_Left=10\r\nMaxMsgDL_Value=1000\r\n";
    writeAll(path, old);
    fs.fill();

    // The few bytes may fail only when flushed, while 300 KiB is meant to outgrow a write buffer
    // and fail during the writing itself.
    for (const QByteArray& bytes :
         {QByteArray("[Form1]\r\nForm1_Left=20\r\n"), QByteArray(300 * 1024, 'x')}) {
        const SaveResult saved = saveFile(path, bytes);
        EXPECT_FALSE(saved.ok);
        EXPECT_TRUE(saved.error.contains(path)) << saved.error.toStdString();
        // A mounted file system runs out of space with ENOSPC; without a mount the expected error
        // is EFBIG, the one for exceeding a file size limit.
        EXPECT_TRUE(
            saved.error.contains(fs.mounted() ? qt_error_string(ENOSPC) : qt_error_string(EFBIG)))
            << saved.error.toStdString();
        EXPECT_EQ(readAll(path), old);
        EXPECT_EQ(filesIn(fs.path()), QStringList{QStringLiteral("vesperline.ini")});
    }
    // Nor is a file that did not exist left behind empty.
    EXPECT_FALSE(saveFile(fs.filePath(QStringLiteral("log.txt")), "line\r\n").ok);
    EXPECT_FALSE(QFile::exists(fs.filePath(QStringLiteral("log.txt"))));

    // With room again the same path can be saved, so the failed attempts left nothing in the way.
    fs.release();
    ASSERT_TRUE(saveFile(path, "room again\r\n").ok);
    EXPECT_EQ(readAll(path), "room again\r\n");
}

TEST(SaveFile, ReadOnlyFolderKeepsTheOldFile)
{
    test::SmallFilesystem fs;
    ASSERT_TRUE(fs.valid());
    if (!fs.canMakeReadOnly())
        GTEST_SKIP() << "root without the right to mount: write bits do not stop it";
    const QString path = fs.filePath(QStringLiteral("mix.cfg"));
    writeAll(path, "SENDMAIL old\r\n");
    // The folder is locked after the old file is written, since creating that file needs write
    // access.
    fs.makeReadOnly();
    const SaveResult saved = saveFile(path, "SENDMAIL new\r\n");
    EXPECT_FALSE(saved.ok);
    EXPECT_TRUE(saved.error.contains(path)) << saved.error.toStdString();
    EXPECT_EQ(readAll(path), "SENDMAIL old\r\n");
}

TEST(SaveFile, ReplacesTheFileKeepingItsPermissionsAndFollowsALink)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    // The old text is longer, so that overwriting without cutting the file would leave a visible
    // tail.
    writeAll(path, "old contents that are longer than the new ones");
    // 0640 differs from the 0644 that a usual umask of 022 gives a new file, so a kept mode can be
    // told from a default one.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const ino_t before = test::inodeOf(path);

    ASSERT_TRUE(saveFile(path, "new").ok);
    EXPECT_EQ(readAll(path), "new");
    EXPECT_NE(test::inodeOf(path), before) << "written in place, not replaced";
    EXPECT_EQ(modeOf(path), mode_t(0640));

    const QString link = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(path, link));
    // Replacing the link itself would turn it into a plain file and leave the target with its old
    // contents.
    ASSERT_TRUE(saveFile(link, "through the link").ok);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(path), "through the link");

    const QString fresh = dir.filePath(QStringLiteral("new.txt"));
    // The umask can only be read by setting it, so it is changed and put back at once. With a mask
    // of 022 the new file below must get 0666 & ~022 = 0644.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // Empty contents are a valid save and still create the file.
    ASSERT_TRUE(saveFile(fresh, QByteArray()).ok);
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_EQ(modeOf(fresh), mode_t(0666 & ~mask));
    EXPECT_EQ(filesIn(dir.path()), (QStringList{QStringLiteral("a.txt"), QStringLiteral("link.txt"),
                                                QStringLiteral("new.txt")}));
}

TEST(SaveFile, RefusesWhatItCannotReplaceAndLeavesItAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // An existing folder, a path whose parent folder is missing, and an empty path.
    for (const QString& path : {dir.filePath(QStringLiteral("folder")),
                                dir.filePath(QStringLiteral("missing/a.txt")), QString()}) {
        const SaveResult saved = saveFile(path, "x");
        EXPECT_FALSE(saved.ok) << path.toStdString();
        EXPECT_FALSE(saved.error.isEmpty());
    }
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());
    EXPECT_EQ(filesIn(dir.path()), QStringList());
}

} // namespace
} // namespace vl
