/*
 * Checks that a clear-signed message gets the right verdict and that only text covered by the
 * signature replaces the work area. Two plain tests feed fixed strings to the extraction and to
 * the wording of the notice. The rest runs real gpg on messages signed by a known key and by a
 * stranger whose user ID is made to look like a success message. Each such message goes into
 * Memo1, is verified through the window, and is judged by the one notice and by what Memo1 holds
 * afterwards.
 */
#include "gpg/signature_verification.h"
#include "gpg_window_fixture.h"
#include "ui/gpg_operations_wiring.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace vl {
namespace {

using test::GpgTestHome;

TEST(SignedText, OnlyTheFramingGoesAndOnlyTheSignedTextStays)
{
    // Ends without a line break, so the cases can add text behind the block themselves.
    const QString signature = QStringLiteral("-----BEGIN PGP SIGNATURE-----\n\niHUEARYIAB0\n=x+Dd\n"
                                             "-----END PGP SIGNATURE-----");
    const QString begin = QStringLiteral("-----BEGIN PGP SIGNED MESSAGE-----\n");
    struct Case
    {
        const char* name;
        QString text;
        std::optional<QString> signedPart;
    };
    // The first empty line ends the headers, whether there are none, one or two. The line break
    // before the signature belongs to the result, and so does the dash escaping: "- - dashed"
    // comes back unchanged. A block whose signature has no end line gives no value at all, not an
    // empty text.
    const Case cases[] = {
        {"one hash header", begin + "Hash: SHA256\n\nline one\n- - dashed\n" + signature,
         QStringLiteral("line one\n- - dashed\n")},
        {"no hash header: the first line is content", begin + "\nfirst\nsecond\n" + signature,
         QStringLiteral("first\nsecond\n")},
        {"two hash headers", begin + "Hash: SHA1\nHash: SHA256\n\nbody\n" + signature,
         QStringLiteral("body\n")},
        {"text around the block is not vouched for",
         "unsigned intro\n" + begin + "Hash: SHA256\n\nbody\n" + signature + "\nunsigned tail",
         QStringLiteral("body\n")},
        {"no signature end", begin + "Hash: SHA256\n\nbody\n-----BEGIN PGP SIGNATURE-----\n",
         std::nullopt},
        {"not clear-signed", QStringLiteral("plain words"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(signedText(c.text), c.signedPart) << c.name;
}

TEST(VerificationNotice, UndefinedListsGpgsLinesAndOthersOneDetailLine)
{
    // Mixes a line without the gpg prefix and two lines that contradict each other, to show that
    // the detail is chosen to suit the verdict: for Good it is the "Good signature" line, although
    // a BAD one comes last.
    const QString output = QStringLiteral("gpg: first\nother\ngpg: Good signature from \"A\"\n"
                                          "gpg: BAD signature from \"B\"\n");
    EXPECT_EQ(verificationNotice(SignatureVerdict::Good, output),
              QStringLiteral("C>GOOD SIGNATURE\nGood signature from \"A\""));
    // With no line that suits the verdict, the last gpg line is the detail: "b", not "a".
    EXPECT_EQ(verificationNotice(SignatureVerdict::NoSignedData, QStringLiteral("gpg: a\ngpg: b")),
              QStringLiteral("C>NO PGP SIGNED MESSAGE FOUND TO VERIFY\nb"));
    // Here the gpg lines are listed with their prefix and "junk" is dropped. When nothing is left,
    // the heading stands alone.
    EXPECT_EQ(verificationNotice(SignatureVerdict::Undefined, QStringLiteral("junk\ngpg: x\n")),
              QStringLiteral("C>Undefined error: \ngpg: x\n"));
    EXPECT_EQ(verificationNotice(SignatureVerdict::Undefined, QStringLiteral("junk")),
              QStringLiteral("C>Undefined error: \n"));
}

// Signatures by a key that is not in the user's home: its user ID claims a good signature.
class VerificationWithGpg : public test::GpgWindowTest
{
protected:
    // Makes the stranger's home and key once for the suite. A home that is not ok is left in
    // place, and the test asserts on it before use.
    static void SetUpTestSuite()
    {
        stranger = new GpgTestHome(GpgTestHome::Keys::None);
        if (!stranger->ok())
            return;
        // The arguments after the command are positional: user ID, algorithm, usage, expiry.
        test::runTestGpg(stranger->home(),
                         {QStringLiteral("--quick-gen-key"), QLatin1String(kStrangerId),
                          QStringLiteral("ed25519"), QStringLiteral("sign"),
                          QStringLiteral("never")},
                         QString());
    }
    static void TearDownTestSuite()
    {
        delete stranger;
        stranger = nullptr;
    }
    // Signs in the stranger's own home, so the user's home has no public key for the result until
    // the test imports it.
    QString strangerSigned(const QByteArray& text)
    {
        return QString::fromLatin1(
            gpgAt(stranger->home(),
                  {QStringLiteral("--local-user"), QLatin1String(kStrangerId),
                   QStringLiteral("--clearsign")},
                  text));
    }
    QString twinSigned(const QByteArray& text)
    {
        return QString::fromLatin1(gpg({QStringLiteral("--local-user"), key("twin1").fingerprint,
                                        QStringLiteral("--clearsign")},
                                       text));
    }

    // Chosen so that gpg prints "Good signature" as part of the name even when the signature is
    // bad. Code that searched the output for these words would be fooled.
    static inline constexpr char kStrangerId[] = "Good signature from Mallory <m@example.net>";
    static inline GpgTestHome* stranger = nullptr;
};

TEST_F(VerificationWithGpg, TheVerdictComesFromTheStatusLinesOverRealOutputs)
{
    ASSERT_TRUE(stranger->ok());
    const QString good = twinSigned("line one\n- dashed\nline three\n");
    // Makes sure that the sample really contains an escaped dash line; without it the work area
    // check would not cover that.
    ASSERT_TRUE(good.contains(QLatin1String("- - dashed")));
    const QString fromStranger = strangerSigned("signed by someone else\n");
    ASSERT_FALSE(fromStranger.isEmpty());
    // Swaps the armor checksum, the line that begins with "=". It relies on the signed text having
    // no such line. "=AAAA" has the proper length but the wrong value, while "=AB" is too short to
    // be a checksum, and the two lead to different verdicts.
    const auto withChecksum = [&](const QString& checksum) {
        QStringList lines = good.split(QLatin1Char('\n'));
        for (QString& line : lines) {
            if (line.startsWith(QLatin1Char('=')))
                line = checksum;
        }
        return lines.join(QLatin1Char('\n'));
    };
    const QString twinDetail =
        QStringLiteral("Good signature from \"Twin Name <twin1@example.org>\" [ultimate]");

    struct Case
    {
        const char* name;
        QString text;
        QString verdict;
        QString detail; // empty: not compared
        QString workAreaAfter;
    };
    // Changes one letter of the signed text and leaves the signature alone, so the armor is intact
    // and only the signature check can fail.
    QString tampered = good;
    tampered.replace(QLatin1String("line one"), QLatin1String("line 1ne"));
    // Only the good case changes the work area: the unsigned intro and tail go, and the dash
    // escaping stays. In the other cases the text must come back exactly as it was put in. Two
    // blocks count as undefined even though each is good by itself, since one verdict must not
    // vouch for both.
    const QList<Case> cases = {
        {"good, with unsigned text around it", "unsigned intro\n" + good + "trailing words",
         "C>GOOD SIGNATURE", twinDetail, "line one\n- - dashed\nline three\n"},
        {"bad", tampered, "C>BAD SIGNATURE",
         "BAD signature from \"Twin Name <twin1@example.org>\" [ultimate]", tampered},
        {"no public key", fromStranger, "C>UNABLE TO VERIFY - KEY NOT AVAILABLE",
         "Can't check signature: No public key", fromStranger},
        {"CRC error", withChecksum("=AAAA"), "C>CORRUPTED SIGNATURE (HEX AREA)", "",
         withChecksum("=AAAA")},
        {"malformed CRC", withChecksum("=AB"), "C>CORRUPTED SIGNATURE (MALFORMED CRC)", "",
         withChecksum("=AB")},
        {"no signed data", "just some words", "C>NO PGP SIGNED MESSAGE FOUND TO VERIFY",
         "the signature could not be verified.", "just some words"},
        {"two signed blocks: the second is not checked", good + good, "C>Undefined error: ", "",
         good + good},
    };
    for (const Case& c : cases) {
        form->Memo1->setPlainText(c.text);
        answers({{MsgBxAnswerFirst, QString()}});
        // The list of boxes grows from case to case, so the new notice is found by the size before
        // the click.
        const qsizetype before = asked().size();
        form->gpgOperations().VerifySignature1Click();
        ASSERT_EQ(asked().size(), before + 1) << c.name;
        const AskedBox notice = asked().at(before);
        EXPECT_EQ(notice.kind, MsgBxNotice) << c.name;
        const QStringList noticeLines = notice.message.split(QLatin1Char('\n'));
        EXPECT_EQ(noticeLines.first(), c.verdict) << c.name;
        // An empty detail in the table means that the second line of the notice is not compared.
        if (!c.detail.isEmpty()) {
            EXPECT_EQ(noticeLines.value(1), c.detail) << c.name;
        }
        EXPECT_EQ(form->Memo1->toPlainText(), c.workAreaAfter) << c.name;
        // The work file has to be gone whatever the verdict was.
        EXPECT_FALSE(exists(QStringLiteral("txt.sig"))) << c.name;
    }

    // Once its key is known, a changed text signed by the key whose user ID says "Good
    // signature" is bad all the same.
    gpg({QStringLiteral("--import")},
        test::runTestGpg(stranger->home(),
                         {QStringLiteral("--armor"), QStringLiteral("--export")}));
    // Both texts have the same length and differ in one word, so the stranger's signature no
    // longer matches.
    QString changed = fromStranger;
    changed.replace(QLatin1String("someone else"), QLatin1String("someone good"));
    form->Memo1->setPlainText(changed);
    answers({{MsgBxAnswerFirst, QString()}});
    const qsizetype before = asked().size();
    form->gpgOperations().VerifySignature1Click();
    ASSERT_EQ(asked().size(), before + 1);
    // The line contains both "BAD signature" and "Good signature"; the verdict must still be bad,
    // and the name must appear in the detail as gpg printed it.
    EXPECT_TRUE(asked().at(before).message.startsWith(
        QLatin1String("C>BAD SIGNATURE\nBAD signature from \"Good signature from Mallory")))
        << asked().at(before).message.toStdString();
    EXPECT_EQ(form->Memo1->toPlainText(), changed);
}

} // namespace
} // namespace vl
