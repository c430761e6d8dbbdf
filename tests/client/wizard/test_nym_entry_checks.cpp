/*
 * Pins down the rules for what a user types when setting up a nym: the name, the hSub string, the
 * passphrase, and the address built from name and domain. The refusal functions return the message
 * to show, or an empty string to accept, so the cases pair an input with its expected message.
 * Where two rules could refuse the same input, that message also fixes which rule comes first.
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
    // " ab" is refused for its character, not for a blank in first position, so the character rule
    // runs before the first-position rule. The @ is refused here although ValidEmailChars accepts
    // it.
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
        // Starts non-empty, so a value the function failed to set cannot pass for the reported
        // character.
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
    QString invalid = QStringLiteral("x");
    EXPECT_TRUE(vl::ValidEmailChars(QStringLiteral("a.b@c"), invalid));
    EXPECT_TRUE(invalid.isEmpty());
    EXPECT_FALSE(vl::ValidEmailChars(QStringLiteral("ab(c)"), invalid));
    EXPECT_EQ(invalid, QStringLiteral("("));
    EXPECT_TRUE(vl::FirstCharBlankOrDigit(QStringLiteral(" a")));
    EXPECT_TRUE(vl::FirstCharBlankOrDigit(QStringLiteral("0a")));
    // An empty string has no first character, so the answer must be false.
    EXPECT_FALSE(vl::FirstCharBlankOrDigit(QString()));
    EXPECT_FALSE(vl::FirstCharBlankOrDigit(QStringLiteral("a0")));
}

TEST(NymEntryChecks, HSubAndPassphraseLimits)
{
    const QString sixtyFour(64, QLatin1Char('h'));
    struct Case
    {
        QString hSub;
        const char* refusal;
    };
    // 64 characters pass and 65 do not; inner blanks are fine, and a trailing tab counts as a
    // blank.
    const Case hSubs[] = {
        {QString(), "C*hSub string length > 64 or = 0."},
        {sixtyFour, ""},
        {sixtyFour + QLatin1Char('h'), "C*hSub string length > 64 or = 0."},
        {QStringLiteral("a bird ate my cat"), ""},
        {QStringLiteral(" a bird"), "C*hSub string cannot begin or end with a blank."},
        {QStringLiteral("a bird\t"), "C*hSub string cannot begin or end with a blank."},
    };
    for (const Case& c : hSubs)
        EXPECT_EQ(vl::hSubRefusal(c.hSub), QLatin1String(c.refusal)) << c.hSub.toStdString();

    // Six characters fail and seven pass.
    EXPECT_EQ(vl::passphraseRefusal(QStringLiteral("123456")),
              QStringLiteral("C*Passphrase string length < 7."));
    EXPECT_EQ(vl::passphraseRefusal(QStringLiteral("1234567")), QString());
}

TEST(NymEntryChecks, AddressLowersOnlyAsciiLettersAndKeepsTheDomainAsWritten)
{
    // Bob.Smith is lowered, while Nym.Example keeps its capitals.
    EXPECT_EQ(vl::nymEmailAddress(QStringLiteral("Bob.Smith"), QStringLiteral("Nym.Example")),
              QStringLiteral("bob.smith@Nym.Example"));
}

} // namespace
