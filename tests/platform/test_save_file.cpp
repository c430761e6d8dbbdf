/*
 * Runs saveFile through saves that succeed, run out of room or are refused, and then looks at the
 * folder: the path must hold the whole old contents or the whole new ones, with no new file left
 * beside it. SmallFilesystem supplies the full and the read-only disk, and the old file has to be
 * written before the disk is filled or locked. A callback in SaveOptions receives the files to
 * scrub, and unfinishedSaves finds the new files that a save cut short has left.
 */
#include "file_helpers.h"
#include "save_file.h"
#include "small_filesystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vl {
namespace {

using test::readAll;
using test::writeAll;

// Gives the permission bits together with set-user-ID, set-group-ID and sticky. It gives 0 when
// stat fails, so a missing file cannot match the modes expected below. Links are followed.
mode_t modeOf(const QString& path)
{
    // The word struct is needed because the function stat hides the type of the same name.
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Lists links to files as well, but neither folders nor names that begin with a dot, because
// QDir::Hidden is not asked for. Sorting by name gives the comparisons a fixed order.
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

    for (const QByteArray& bytes :
         {QByteArray("[Form1]\r\nForm1_Left=20\r\n"), QByteArray(300 * 1024, 'x')}) {
        const SaveResult saved = saveFile(path, bytes);
        EXPECT_FALSE(saved.ok);
        // The message has to carry the system's own text for the failure. That is ENOSPC on a file
        // system really mounted, and EFBIG, a file grown past the allowed size, where there was no
        // mount.
        EXPECT_TRUE(saved.error.contains(path)) << saved.error.toStdString();
        EXPECT_TRUE(
            saved.error.contains(fs.mounted() ? qt_error_string(ENOSPC) : qt_error_string(EFBIG)))
            << saved.error.toStdString();
        EXPECT_EQ(readAll(path), old);
        EXPECT_EQ(filesIn(fs.path()), QStringList{QStringLiteral("vesperline.ini")});
    }
    // Nor is a file that did not exist left behind empty.
    EXPECT_FALSE(saveFile(fs.filePath(QStringLiteral("log.txt")), "line\r\n").ok);
    EXPECT_FALSE(QFile::exists(fs.filePath(QStringLiteral("log.txt"))));

    // With room again, the same path can be saved to, so the failed attempts left nothing that
    // blocks a later one.
    fs.release();
    ASSERT_TRUE(saveFile(path, "room again\r\n").ok);
    EXPECT_EQ(readAll(path), "room again\r\n");
}

// A save of plain text: the old file's blocks are scrubbed only once the new file stands in its
// place, and a new file that could not be written whole is scrubbed before it goes.
TEST(SaveFile, APlainSaveScrubsTheReplacedFileOnceReplacedAndAFailedNewOneBeforeItGoes)
{
    // One call of the scrub callback. Comparing own with atPath shows on which side of the
    // replacement it came: own with the old bytes and atPath with the new ones means that the new
    // file was already in place.
    struct Scrubbed
    {
        QString name;
        QByteArray own;    // the scrubbed file's bytes, read through its descriptor
        QByteArray atPath; // what the path holds at that moment
    };
    std::vector<Scrubbed> scrubs;
    // The callback reads this by reference, so it must be set before each save whose path is to be
    // looked at.
    QString watched;
    const SaveOptions plain{[&](int fd, const QString& name) {
        // pread takes the bytes from offset 0 without moving the descriptor's position. Up to 4096
        // bytes are kept, plenty for the short texts compared below, and a failed read leaves own
        // empty.
        QByteArray own(4096, '\0');
        const ssize_t n = ::pread(fd, own.data(), own.size(), 0);
        own.resize(n > 0 ? n : 0);
        scrubs.push_back({name, own, readAll(watched)});
        // Truncating works only on a descriptor open for writing, so this also checks that the
        // callback is given one it can overwrite through.
        EXPECT_EQ(::ftruncate(fd, 0), 0);
    }};

    QTemporaryDir dir;
    watched = dir.filePath(QStringLiteral("msgtemp.txt"));
    writeAll(watched, "earlier plain copy\r\n");
    ASSERT_TRUE(saveFile(watched, "the new copy\r\n", plain).ok);
    ASSERT_EQ(scrubs.size(), 1u);
    EXPECT_EQ(scrubs[0].name, watched);
    EXPECT_EQ(scrubs[0].own, "earlier plain copy\r\n");
    EXPECT_EQ(scrubs[0].atPath, "the new copy\r\n");
    EXPECT_EQ(readAll(watched), "the new copy\r\n");
    scrubs.clear();
    ASSERT_TRUE(saveFile(dir.filePath(QStringLiteral("new.txt")), "first\r\n", plain).ok);
    EXPECT_TRUE(scrubs.empty()) << "nothing was replaced, nothing to scrub";

    test::SmallFilesystem fs;
    ASSERT_TRUE(fs.valid());
    watched = fs.filePath(QStringLiteral("msgtemp.txt"));
    writeAll(watched, "earlier plain copy\r\n");
    fs.fill();
    const SaveResult saved = saveFile(watched, QByteArray(64 * 1024, 'p'), plain);
    fs.release();
    EXPECT_FALSE(saved.ok);
    ASSERT_EQ(scrubs.size(), 1u);
    // The scrubbed name is the old name with a dot and more after it, so it is the unfinished new
    // file that was scrubbed and not the old one, which still stands at the path.
    EXPECT_TRUE(scrubs[0].name.startsWith(watched + QLatin1Char('.')))
        << scrubs[0].name.toStdString();
    EXPECT_EQ(scrubs[0].atPath, "earlier plain copy\r\n");
    EXPECT_EQ(readAll(watched), "earlier plain copy\r\n");
    EXPECT_EQ(filesIn(fs.path()), QStringList{QStringLiteral("msgtemp.txt")});
}

// A save cut off between its write and its rename leaves its new file under the old name and a
// dot and eight letters or digits.
TEST(SaveFile, UnfinishedSavesAreTheNewFilesOfThatNameOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hSub.txt"));
    // Two of these fit. The others have capitals, six characters, nine characters, an X for the
    // dot, a letter in front, or no ending at all.
    for (const char* name :
         {"hSub.txt.k3j4h5g6", "hSub.txt.0a1b2c3d", "hSub.txt.K3J4H5G6", "hSub.txt.k3j4h5",
          "hSub.txt.k3j4h5g6x", "hSub.txtXk3j4h5g6", "xhSub.txt.k3j4h5g6", "hSub.txt"})
        writeAll(dir.filePath(QLatin1String(name)), "the secret subject");
    // "linkedto" has eight small letters and so fits the pattern, yet the entry must not be found,
    // because it is a link and not a file that a save wrote.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("hSub.txt")),
                            dir.filePath(QStringLiteral("hSub.txt.linkedto"))));
    // Sorted here so that the test does not depend on the order in which the folder is read.
    QStringList found = unfinishedSaves(path);
    found.sort();
    EXPECT_EQ(found, (QStringList{dir.filePath(QStringLiteral("hSub.txt.0a1b2c3d")),
                                  dir.filePath(QStringLiteral("hSub.txt.k3j4h5g6"))}));
    EXPECT_TRUE(unfinishedSaves(dir.filePath(QStringLiteral("missing/hSub.txt"))).isEmpty());
}

TEST(SaveFile, ReadOnlyFolderKeepsTheOldFile)
{
    test::SmallFilesystem fs;
    ASSERT_TRUE(fs.valid());
    if (!fs.canMakeReadOnly())
        GTEST_SKIP() << "root without the right to mount: write bits do not stop it";
    const QString path = fs.filePath(QStringLiteral("mix.cfg"));
    writeAll(path, "SENDMAIL old\r\n");
    fs.makeReadOnly();
    const SaveResult saved = saveFile(path, "SENDMAIL new\r\n");
    // The old file's own mode is not what matters here: replacing it takes a new entry in the
    // folder, which a read-only folder refuses.
    EXPECT_FALSE(saved.ok);
    EXPECT_TRUE(saved.error.contains(path)) << saved.error.toStdString();
    EXPECT_EQ(readAll(path), "SENDMAIL old\r\n");
}

TEST(SaveFile, ReplacesTheFileKeepingItsPermissionsAndFollowsALink)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    writeAll(path, "old contents that are longer than the new ones");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    // The old file still exists while the new one is written, so the two cannot share an inode
    // number. A different number afterwards shows a replacement.
    const ino_t before = test::inodeOf(path);

    ASSERT_TRUE(saveFile(path, "new").ok);
    EXPECT_EQ(readAll(path), "new");
    EXPECT_NE(test::inodeOf(path), before) << "written in place, not replaced";
    EXPECT_EQ(modeOf(path), mode_t(0640));

    const QString link = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(path, link));
    // Renaming onto the link itself would turn it into a plain file and leave a.txt with its old
    // contents, so the save has to go to the link's target.
    ASSERT_TRUE(saveFile(link, "through the link").ok);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(path), "through the link");

    const QString fresh = dir.filePath(QStringLiteral("new.txt"));
    // The umask can be read only by setting it, so it is put back at once. With a mask of 022 a
    // new file is expected to have 0666 & ~022 = 0644.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // Empty contents are a valid save and must still create the file.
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
    // An existing folder, a file in a folder that does not exist, and an empty path. Each must
    // fail with a message, and the missing folder is not created.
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
