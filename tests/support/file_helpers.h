#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cctype>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace vl::test {

// The file's bytes; empty when it cannot be read.
inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates or truncates the file with exactly these bytes; a failure fails the test.
inline void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size()) << path.toStdString();
}

// The file's inode number, 0 when it does not exist: tells a file rewritten in place from one
// replaced by another.
inline ino_t inodeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// A GoogleTest parameter name made from a case's description: letters and digits, the rest "_".
inline std::string testNameFrom(std::string description)
{
    for (char& c : description)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return description;
}

} // namespace vl::test
