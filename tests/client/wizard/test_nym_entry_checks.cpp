/*
 * Checks the rules for what a user may enter as a nym's name, hSub and passphrase, and the address
 * built from the name. Each check gives back the text of its refusal, or an empty text when the
 * entry is accepted, and the tables hold that text exactly. Entries that break two rules at once
 * fix which rule is tested first.
 */
#include "wizard/nym_entry_checks.h"

#include <gtest/gtest.h>

namespace {

TEST(NymEntryChecks, NameRefusalsInTheirOrder)
{
    struct Case
    {
        const char* name;
        const char* refusal; // empty: accepted
        const char* invalidChar;
    };
    // Length comes first, then the characters, then the first position: " ab" begins with a blank
    // but is refused for its character, while "9lives" passes the characters and fails on its
    // digit.
    const Case cases[] = {
        {"ab", "C*Invalid email address, length < 3 characters.", ""},
        {"abc", "", ""},
        {"Bob.Smith", "", ""},
        {"a b", "C*Invalid character in email address:  ", " "},
        {" ab", "C*Invalid character in email address:  ", " "},
        {"ab<c>", "C*Invalid character in email address: <", "<"},
        {"caf\u00e9", "C*Invalid character in email address: \u00e9", "\u00e9"},
        {"9lives", "C>Key name cannot have blank or numeric in first position.", ""},
        {"!#$%&'*+-/=?^_`{|}~", "", ""},
        {"bob@example.org", "C*Invalid character in email address: @", "@"},
        {".bob", "C*Invalid email address, a dot at either end or doubled.", ""},
        {"bob.", "C*Invalid email address, a dot at either end or doubled.", ""},
        {"bo..b", "C*Invalid email address, a dot at either end or doubled.", ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand so that a refusal has to replace it. It is compared only in rows that
        // name a character.
        QString invalid = QStringLiteral("left over");
        EXPECT_EQ(vl::nymNameRefusal(QString::fromUtf8(c.name), invalid),
                  QString::fromUtf8(c.refusal))
            << c.name;
        if (*c.invalidChar) {
            EXPECT_EQ(invalid, QString::fromUtf8(c.invalidChar)) << c.name;
        }
    }
}

TEST(NymEntryChecks, ValidEmailCharsStopsAtTheFirstOtherCharacterAndEmptiesItFirst)
{
    // The old "x" must be gone even when the text is accepted. The "@" passes here, though
    // nymNameRefusal turns it down in a name.
    QString invalid = QStringLiteral("x");
    EXPECT_TRUE(vl::ValidEmailChars(QStringLiteral("a.b@c"), invalid));
    EXPECT_TRUE(invalid.isEmpty());
    EXPECT_FALSE(vl::ValidEmailChars(QStringLiteral("ab(c)"), invalid));
    EXPECT_EQ(invalid, QStringLiteral("("));
    EXPECT_TRUE(vl::FirstCharBlankOrDigit(QStringLiteral(" a")));
    EXPECT_TRUE(vl::FirstCharBlankOrDigit(QStringLiteral("0a")));
    // An empty text has no first character and so counts as neither blank nor digit.
    EXPECT_FALSE(vl::FirstCharBlankOrDigit(QString()));
    EXPECT_FALSE(vl::FirstCharBlankOrDigit(QStringLiteral("a0")));
}

TEST(NymEntryChecks, HSubAndPassphraseLimits)
{
    const QString sixtyFour(64, QLatin1Char('h'));
    struct Case
    {
        QString text;
        const char* refusal;
    };
    // 64 characters are the most allowed and 65 are refused; an empty text gets the same refusal.
    // A tab at the end counts as a blank.
    const Case hSubs[] = {
        {QString(), "C*hSub string length > 64 or = 0."},
        {sixtyFour, ""},
        {sixtyFour + QLatin1Char('h'), "C*hSub string length > 64 or = 0."},
        {QStringLiteral("a bird ate my cat"), ""},
        {QStringLiteral(" a bird"), "C*hSub string cannot begin or end with a blank."},
        {QStringLiteral("a bird\t"), "C*hSub string cannot begin or end with a blank."},
    };
    for (const Case& c : hSubs)
        EXPECT_EQ(vl::hSubRefusal(c.text), QLatin1String(c.refusal)) << c.text.toStdString();

    // Seven characters are the fewest accepted. Blanks inside are fine, but a line feed or a
    // carriage return is refused wherever it stands between other characters.
    const Case passphrases[] = {
        {QStringLiteral("123456"), "C*Passphrase string length < 7."},
        {QStringLiteral("1234567"), ""},
        {QStringLiteral("inner blanks stay"), ""},
        {QStringLiteral(" leading blank"), "C*Passphrase cannot begin or end with a blank."},
        {QStringLiteral("trailing blank "), "C*Passphrase cannot begin or end with a blank."},
        {QStringLiteral("trailing tab\t"), "C*Passphrase cannot begin or end with a blank."},
        {QStringLiteral("one\nline more"), "C*Passphrase cannot hold a line break."},
        {QStringLiteral("one\rline more"), "C*Passphrase cannot hold a line break."},
    };
    for (const Case& c : passphrases)
        EXPECT_EQ(vl::passphraseRefusal(c.text), QLatin1String(c.refusal)) << c.text.toStdString();
}

TEST(NymEntryChecks, AddressLowersOnlyAsciiLettersAndKeepsTheDomainAsWritten)
{
    EXPECT_EQ(vl::nymEmailAddress(QStringLiteral("Bob.Smith"), QStringLiteral("Nym.Example")),
              QStringLiteral("bob.smith@Nym.Example"));
}

} // namespace
