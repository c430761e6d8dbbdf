/*
 * Checks that taking the text out of a QLineEdit returns it whole, empties the entry and leaves
 * zeroes in the buffer that held what was typed.
 */
#include "secret_entry.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(EntryText, IsHandedOverAndTheEntryEmptied)
{
    QLineEdit entry;
    // A QStringLiteral's characters are static data, which must not be overwritten in place.
    entry.setText(QStringLiteral("set from a literal"));
    EXPECT_EQ(takeEntryText(&entry), QStringLiteral("set from a literal"));
    EXPECT_TRUE(entry.text().isEmpty());
    QTest::keyClicks(&entry, QStringLiteral("typed"));
    const QString entrysBuffer = entry.text(); // shares the entry's own buffer
    EXPECT_EQ(takeEntryText(&entry), QStringLiteral("typed"));
    EXPECT_TRUE(entry.text().isEmpty());
    EXPECT_EQ(entrysBuffer, QString(5, QChar(0))); // overwritten where it lay
}

} // namespace
} // namespace vl
