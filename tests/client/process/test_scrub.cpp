/*
 * Checks that scrubbing a file overwrites its bytes in place three times before emptying it. The
 * pass observer reports the end of a pass, and a zero-interval timer looks at the file during the
 * passes, which works because the scrub processes events. The observer is process-wide and
 * captures test variables, so the fixture removes it afterwards.
 */
#include "file_helpers.h"
#include "process/scrub.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using vl::test::inodeOf;
using vl::test::readAll;
using vl::test::writeAll;

// Three bytes stand for one byte of the original, so a 5-byte file becomes 15 bytes long.
QByteArray pattern(qsizetype lines)
{
    return QByteArray("\xff\r\n").repeated(lines);
}

class Scrub : public ::testing::Test
{
protected:
    void TearDown() override { vl::setScrubPassObserver({}); }
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("msgtemp.txt"));
};

TEST_F(Scrub, ThreePassesOfByte255AndCrLfPerByteThenEmpty)
{
    writeAll(path, "hello");
    std::vector<QByteArray> passes;
    vl::setScrubPassObserver([&](const QString& file, int pass) {
        EXPECT_EQ(file, path);
        // Passes are numbered from 1, and the observer is called while the finished pass can still
        // be read from the file.
        EXPECT_EQ(pass, static_cast<int>(passes.size()) + 1);
        passes.push_back(readAll(file));
    });
    vl::ScrubFile(path);
    EXPECT_EQ(passes, std::vector<QByteArray>(3, pattern(5)));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

// A scrub that truncated first would hand the old blocks back untouched: every look at the file
// while a pass runs must find it at full length, the old bytes behind the part already written.
TEST_F(Scrub, OverwritesInPlaceAndTruncatesOnlyAtTheEnd)
{
    const qsizetype size = 100000; // several blocks per pass
    QByteArray old(size, 'x');
    for (qsizetype i = 0; i < size; ++i)
        old[i] = static_cast<char>('a' + i % 26);
    writeAll(path, old);
    const auto inode = inodeOf(path);

    int pass = 1;
    std::vector<std::pair<int, QByteArray>> looks;
    // The end of pass 1 makes the following looks belong to pass 2. After pass 3 the value is 4,
    // which stops the looks before truncation could give an empty one.
    vl::setScrubPassObserver([&](const QString&, int done) { pass = done + 1; });
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (pass <= 3)
            looks.emplace_back(pass, readAll(path));
    });
    look.start(0);
    vl::ScrubFile(path);
    look.stop();

    ASSERT_FALSE(looks.empty()) << "window messages were not processed during the scrub";
    const auto& [firstPass, first] = looks.front();
    EXPECT_EQ(firstPass, 1);
    ASSERT_EQ(first.size(), size);
    qsizetype written = 0;
    // Finds the border between new and old bytes by stepping over whole patterns. It must lie
    // inside the file, or the look would not have caught a pass half done.
    while (written + 3 <= size && first.mid(written, 3) == "\xff\r\n")
        written += 3;
    ASSERT_GT(written, 0);
    ASSERT_LT(written, size);
    EXPECT_EQ(first.left(written), pattern(written / 3));
    EXPECT_EQ(first.mid(written), old.mid(written));
    for (const auto& [p, content] : looks) {
        // During pass 1 the file grows from 100000 towards 300000 bytes; later passes rewrite it
        // at the full 300000.
        EXPECT_GE(content.size(), p == 1 ? size : 3 * size) << "pass " << p;
    }
    // The same inode shows that the file was not replaced by a new one, which would have left the
    // old blocks unwritten.
    EXPECT_EQ(inodeOf(path), inode);
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST_F(Scrub, EmptyFileStaysAndMissingFileIsLeftAlone)
{
    writeAll(path, QByteArray());
    vl::ScrubFile(path);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);

    const QString missing = dir.filePath(QStringLiteral("missing.txt"));
    vl::ScrubFile(missing);
    EXPECT_FALSE(QFile::exists(missing));
    vl::ScrubFile(dir.path()); // a folder: nothing happens
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
}

} // namespace
