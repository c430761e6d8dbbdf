/*
 * Checks how a subject is matched against a secret subject: 16 hex digits of vector text, then 32
 * lower case hex digits of digest. A shared table of cases feeds the parameterized tests, once as
 * QString and once as Latin-1, and is run again through a single long-lived HSubTest. The other
 * tests cover what that object carries from call to call, namely the kept vector text and the
 * prepared secret, as well as the decrypt-only trial. The last one compares its answers with
 * subjects made by the test server's generator.
 */
#include "news/hsub.h"
#include "nntp_test_server.h"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace {

using vl::HSubTest;

// Computed independently with python3's hashlib:
//   (iv + secret.encode('utf-8')) -> sha256 -> first 32 hex digits.
const QString secret = QStringLiteral("my secret subject");
// Tests cut this with left(16) and mid(16), so the vector text and the digest must keep their
// lengths of 16 and 32.
const QString plain = QStringLiteral("0123456789abcdef"
                                     "a8387de42fde3d672195532231477ae7");
const QString emptySecret = QStringLiteral("fedcba9876543210"
                                           "18f9781b1b2c2d85dc80ea6af8a7acf9");
// Same vector as plain, so the digest differs solely because of the second blank between the
// words.
const QString innerBlanks = QStringLiteral("0123456789abcdef" // "my  secret subject"
                                           "1d862085fd10fa04899b6c072a89963e");
// The dash and the last two characters do not exist in Latin-1, so a secret hashed in a narrower
// encoding than UTF-8 would not give this digest.
const QString nonAscii = QStringLiteral("a1b2c3d4e5f60718" // "Grüße – 秘密"
                                        "2b2894dd14c01a736ec57de52269be08");
// In UTF-8 the trailing U+00A0 adds the bytes C2 A0 to the hashed text; the vector is again that
// of plain.
const QString trailingNbsp = QStringLiteral("0123456789abcdef" // secret + U+00A0
                                            "ef749556d5f340b23fe76d4c629c8b27");
// Digests over the bytes that a lenient reading of a bad vector pair would yield (00 or 0f for
// the first pair), so that only a strict hex reading refuses them.
const QString digestFor00 = QStringLiteral("3038bc2decf97fff763b0f2d87027fda");
// The table also uses this digest with the valid vector 0f23456789abcdef, which has to match. That
// shows the refusals of " f" and "+f" come from the hex reading and not from a wrong digest.
const QString digestFor0f = QStringLiteral("e7a848783ee85340be732c65989754b0");

struct Case
{
    const char* name;
    QString subject;
    QString secretSubject;
    bool matches;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class HSub : public testing::TestWithParam<Case>
{
};

TEST_P(HSub, MatchesExactlyTheSubjectsOfTheSecret)
{
    const Case& c = GetParam();
    HSubTest test;
    EXPECT_EQ(test.ChkForValidMessages(c.subject, c.secretSubject), c.matches);
}

TEST_P(HSub, Latin1SubjectGivesTheSameAnswer)
{
    const Case& c = GetParam();
    // The table's subjects are plain ASCII, so the conversion loses nothing. The QLatin1String
    // below is a view into this array, which therefore has to live until the call returns.
    const QByteArray latin1 = c.subject.toLatin1();
    HSubTest test;
    EXPECT_EQ(
        test.ChkForValidMessages(QLatin1String(latin1.constData(), latin1.size()), c.secretSubject),
        c.matches);
}

// Built once, on the first call, by which time the constants above are initialized. Later callers
// get the same vector, so iterators into it stay valid.
const std::vector<Case>& cases()
{
    // The vector is hashed as bytes, so the case of its letters is free, while the digest is
    // compared as lower case text. The subject must have exactly 48 characters and is not trimmed:
    // 47, 49 and a trailing blank are refused. The secret loses blanks and control characters at
    // both ends, but U+00A0 stays and inner blanks count. In the NonHex cases a lenient reader
    // would take "0g", "-0" and "0x" as 00, and " f" and "+f" as 0f.
    static const std::vector<Case> table = {
        Case{"Plain", plain, secret, true},
        Case{"OtherSecret", plain, QStringLiteral("my secret subjecT"), false},
        Case{"UpperCaseVector", plain.left(16).toUpper() + plain.mid(16), secret, true},
        Case{"MixedCaseVector", QStringLiteral("0123456789AbCdEf") + plain.mid(16), secret, true},
        Case{"UpperCaseDigest", plain.left(16) + plain.mid(16).toUpper(), secret, false},
        Case{"Short47", plain.left(47), secret, false},
        Case{"Long49", plain + QLatin1Char('7'), secret, false},
        Case{"Long49Blank", plain + QLatin1Char(' '), secret, false},
        Case{"Empty", QString(), secret, false},
        Case{"EmptySecret", emptySecret, QString(), true},
        Case{"BlanksOnlySecretIsEmpty", emptySecret, QStringLiteral(" \t\r\n"), true},
        Case{"OuterBlanksAndControls", plain, QStringLiteral("\t  my secret subject \x01\x1f\r\n"),
             true},
        Case{"InnerBlankCounts", plain, QStringLiteral("my  secret subject"), false},
        Case{"InnerBlanksOwnVector", innerBlanks, QStringLiteral(" my  secret subject "), true},
        Case{"NonBreakingSpaceIsNotTrimmed", trailingNbsp, secret + QChar(0x00a0), true},
        Case{"NonBreakingSpaceIsNotTheSecret", plain, secret + QChar(0x00a0), false},
        Case{"NonAsciiSecretAsUtf8", nonAscii, QString::fromUtf8("Grüße – 秘密"), true},
        Case{"NonHexG", QStringLiteral("0g23456789abcdef") + digestFor00, secret, false},
        Case{"NonHexBlank", QStringLiteral(" f23456789abcdef") + digestFor0f, secret, false},
        Case{"NonHexPlus", QStringLiteral("+f23456789abcdef") + digestFor0f, secret, false},
        Case{"NonHexMinus", QStringLiteral("-023456789abcdef") + digestFor00, secret, false},
        Case{"NonHexX", QStringLiteral("0x23456789abcdef") + digestFor00, secret, false},
        Case{"LenientPairsReallyWouldMatch", QStringLiteral("0f23456789abcdef") + digestFor0f,
             secret, true}};
    return table;
}

// The case name becomes part of the test name, so it must be unique in the table and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Vectors, HSub, testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HSubTest, KeepsTheVectorTextOfTheLastSubject)
{
    HSubTest test;
    test.ChkForValidMessages(plain.left(16).toUpper() + plain.mid(16), secret);
    // The vector text is kept as written, not turned into lower case.
    EXPECT_EQ(test.HSubIV(), QStringLiteral("0123456789ABCDEF"));
    test.ChkForValidMessages(QStringLiteral("too short"), secret);
    // A subject of the wrong length is refused before the vector text is replaced.
    EXPECT_EQ(test.HSubIV(), QStringLiteral("0123456789ABCDEF"));
    // The bytes passed in carry no letter case, so the upper case digits in the result can only
    // come from the vector text kept by the object.
    EXPECT_EQ(test.GeneratedSubject(QByteArray::fromHex("0123456789abcdef") + secret.toUtf8()),
              plain.left(16).toUpper() + plain.mid(16));

    // A copy taken earlier keeps its value when the next subject's vector text is written.
    const QString earlier = test.HSubIV();
    const QByteArray latin1 =
        QStringLiteral("0a1B2c3D4e5F6a7Bffffffffffffffffffffffffffffffff").toLatin1();
    // The digest is wrong, yet the vector text is replaced: keeping it depends on the length, not
    // on a match.
    EXPECT_FALSE(
        test.ChkForValidMessages(QLatin1String(latin1.constData(), latin1.size()), secret));
    EXPECT_EQ(test.HSubIV(), QStringLiteral("0a1B2c3D4e5F6a7B"));
    EXPECT_EQ(earlier, QStringLiteral("0123456789ABCDEF"));
    // A vector text that is not hex is still kept as written.
    test.ChkForValidMessages(QStringLiteral("0g23456789abcdef") + digestFor00, secret);
    EXPECT_EQ(test.HSubIV(), QStringLiteral("0g23456789abcdef"));
}

TEST(HSubTest, OneTestFollowsTheSecretSubjectAsItChanges)
{
    // The secret subject's bytes are prepared once and reused: one object run through every
    // case, forwards, backwards and after forgetting, must answer as a fresh one does.
    HSubTest test;
    const std::vector<Case>& table = cases();
    for (auto it = table.begin(); it != table.end(); ++it)
        EXPECT_EQ(test.ChkForValidMessages(it->subject, it->secretSubject), it->matches)
            << it->name;
    // Going backwards gives each case the opposite neighbour, so a secret left over from the call
    // before would show up in either direction.
    for (auto it = table.rbegin(); it != table.rend(); ++it)
        EXPECT_EQ(test.ChkForValidMessages(it->subject, it->secretSubject), it->matches)
            << it->name << " backwards";

    // The same text in a new buffer, then a change in place of the caller's own string.
    QString field = secret;
    EXPECT_TRUE(test.ChkForValidMessages(plain, field));
    field[0] = QLatin1Char('M');
    // The length is still 17 and only one letter differs, so reuse decided by address or length
    // would wrongly answer true here.
    EXPECT_FALSE(test.ChkForValidMessages(plain, field));
    field[0] = QLatin1Char('m');
    EXPECT_TRUE(test.ChkForValidMessages(plain, field));

    // The forgotten state must not be mistaken for a prepared secret: the next three calls change
    // from an empty secret to the real one, and each has to get its own digest.
    test.forgetSecretSubject();
    EXPECT_TRUE(test.ChkForValidMessages(emptySecret, QString()));
    EXPECT_FALSE(test.ChkForValidMessages(plain, QString()));
    EXPECT_TRUE(test.ChkForValidMessages(plain, secret));
    test.forgetSecretSubject();
    // The secret equals the one used just before forgetting, so it must be prepared anew although
    // its text has not changed.
    EXPECT_TRUE(test.ChkForValidMessages(plain, secret));
}

TEST(HSubTest, DecryptOnlyTrialDecidesWithoutLookingAtTheSubject)
{
    HSubTest test;
    int trials = 0;
    const auto decrypts = [&] {
        ++trials;
        return true;
    };
    const auto fails = [&] {
        ++trials;
        return false;
    };
    // Neither this text nor "short" could pass the subject test, so the true answer comes from the
    // trial alone.
    EXPECT_TRUE(test.ChkForValidMessages(
        QStringLiteral("not an hSub at all, 48 chars long.............."), secret, decrypts));
    EXPECT_TRUE(test.ChkForValidMessages(QStringLiteral("short"), secret, decrypts));
    // The reverse: plain does match the secret, but the failed trial wins.
    EXPECT_FALSE(test.ChkForValidMessages(plain, secret, fails));
    // Three calls were given a trial, so each ran it exactly once.
    EXPECT_EQ(trials, 3);
    // Without a trial the subject test applies.
    EXPECT_TRUE(test.ChkForValidMessages(plain, secret, {}));
}

TEST(HSubTest, AgreesWithTheTestServersGeneratedOverview)
{
    // The generator computes its hSubs with libcrypto; each kind must come out as it says.
    HSubTest test;
    const std::string secretBytes = secret.toStdString();
    int matches = 0;
    for (const auto& article : vl::test::generateOverview(1, 400, secretBytes, 3)) {
        const bool expected = vl::test::isMatch(article.kind);
        matches += expected;
        EXPECT_EQ(test.ChkForValidMessages(QString::fromLatin1(article.subject), secret), expected)
            << article.subject << " of kind " << static_cast<int>(article.kind);
    }
    // Guards against an empty proof: if the generator made no matching subjects, the loop above
    // would pass without testing a single match.
    EXPECT_GT(matches, 20);
}

} // namespace
