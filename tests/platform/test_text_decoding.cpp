/*
 * Checks how bytes become text and go back: bytes that are valid UTF-8 are read as such, others as
 * Latin-1, and the flag that comes out of utf8OrLatin1 is what textBytes needs to give the same
 * bytes again. A second part checks withLfLineEnds on mixed and on very many line breaks.
 */
#include "file_helpers.h"
#include "text_decoding.h"

#include <gtest/gtest.h>

namespace {

struct DecodingCase
{
    const char* what;
    QByteArray bytes;
    QString text;
    bool latin1;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const DecodingCase& c, std::ostream* os)
{
    *os << c.what;
}

class TextRule : public ::testing::TestWithParam<DecodingCase>
{
};

// The bytes become the text, and the way back gives the very same bytes.
TEST_P(TextRule, ReadsAndGivesBackTheSameBytes)
{
    const DecodingCase& c = GetParam();
    // Starts as the opposite of what is expected, so a call that never sets the flag fails the
    // test.
    bool latin1 = !c.latin1;
    const QString text = vl::utf8OrLatin1(c.bytes, &latin1);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(latin1, c.latin1);
    EXPECT_EQ(vl::textBytes(text, latin1), c.bytes);
}

// One bad sequence turns the whole text to Latin-1: "ab" before a cut C3 reads as three
// characters. Some literals are split because a hex escape would swallow a following 5 or e as
// another digit. The case with a nul gives its length, 3, since a plain literal would end at the
// nul.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextRule,
    ::testing::Values(
        DecodingCase{"ascii", "plain text\r\n", QStringLiteral("plain text\r\n"), false},
        DecodingCase{"utf8",
                     "Gr\xc3\xbc\xc3\x9f"
                     "e \xe2\x82\xac",
                     QStringLiteral("Gr\u00fc\u00dfe \u20ac"), false},
        DecodingCase{"latin1",
                     "caf\xe9 \xa3"
                     "5\xa0",
                     QStringLiteral("caf\u00e9 \u00a35\u00a0"), true},
        DecodingCase{"a byte order mark stays a character", "\xef\xbb\xbfkey",
                     QStringLiteral("\ufeffkey"), false},
        DecodingCase{"a byte order mark before latin1", "\xef\xbb\xbf\xe9",
                     QStringLiteral("\u00ef\u00bb\u00bf\u00e9"), true},
        DecodingCase{"an encoded surrogate is no utf8", "\xed\xa0\x80",
                     QStringLiteral("\u00ed\u00a0\u0080"), true},
        DecodingCase{"an overlong form is no utf8", "\xc0\xaf", QStringLiteral("\u00c0\u00af"),
                     true},
        DecodingCase{"a cut sequence is no utf8", "ab\xc3", QStringLiteral("ab\u00c3"), true},
        DecodingCase{"nul bytes pass", QByteArray("a\0b", 3), QStringView(u"a\0b", 3).toString(),
                     false}),
    [](const auto& info) { return vl::test::testNameFrom(info.param.what); });

TEST(TextRule, ATextThatNoLongerFitsLatin1GoesOutInUtf8)
{
    // The euro sign does not fit Latin-1, so the whole text goes out in UTF-8 despite the flag,
    // and the accented letter before it takes two bytes as well.
    EXPECT_EQ(vl::textBytes(QStringLiteral("caf\u00e9 \u20ac"), true), "caf\xc3\xa9 \xe2\x82\xac");
    EXPECT_EQ(vl::textBytes(QStringLiteral("caf\u00e9"), false), "caf\xc3\xa9");
}

TEST(LineEnds, EveryCrLfBecomesLfAndNothingElseChanges)
{
    EXPECT_EQ(vl::withLfLineEnds(QString()), QString());
    EXPECT_EQ(vl::withLfLineEnds(QStringLiteral("no breaks")), QStringLiteral("no breaks"));
    // In "d\r\r\n" only the second CR stands before the LF and is dropped; the first stays, as
    // does the lone one after c.
    EXPECT_EQ(vl::withLfLineEnds(QStringLiteral("a\r\nb\nc\rd\r\r\n\r\n")),
              QStringLiteral("a\nb\nc\rd\r\n\n"));
    EXPECT_EQ(vl::withLfLineEnds(QStringLiteral("\r\n\r\nend\r")), QStringLiteral("\n\nend\r"));
    // Many more than a thousand breaks, where a replacement in place moves its tail each time.
    const QString many = QStringLiteral("line\r\n").repeated(5000);
    EXPECT_EQ(vl::withLfLineEnds(many), QStringLiteral("line\n").repeated(5000));
}

} // namespace
