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

TEST(EntryText, PutIntoAnEntryItLeavesTheValueItCameFromIntactWhenTakenBack)
{
    // A kept passphrase that fills an entry again and again, as the grid fills its hidden
    // passphrase field from the session passphrase at every click.
    QString kept = QStringLiteral("kept passphrase");
    kept.detach(); // a buffer of its own, as a typed value has
    QLineEdit entry;
    entry.setEchoMode(QLineEdit::Password);
    for (int i = 0; i < 3; ++i) {
        QString taken = takeEntryText(&entry);
        putEntryText(&entry, kept);
        EXPECT_EQ(kept, QStringLiteral("kept passphrase")) << "round " << i;
        EXPECT_EQ(entry.text(), kept);
    }
    EXPECT_EQ(takeEntryText(&entry), QStringLiteral("kept passphrase"));
    EXPECT_EQ(kept, QStringLiteral("kept passphrase"));
    EXPECT_TRUE(entry.text().isEmpty());
}

} // namespace
} // namespace vl
