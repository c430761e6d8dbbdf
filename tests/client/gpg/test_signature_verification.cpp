/*
 * Checks clear-sign verification at two levels: the text functions that cut out the signed part
 * and word the notice, then the whole click path with signatures made by real gpg. A window test
 * puts a text in Memo1, queues the answer for the notice box, runs VerifySignature1Click and reads
 * the box back from asked(). Signers foreign to the user live in gpg homes of their own, and their
 * public keys reach the user's ring only where a test imports them. The tables also pin what
 * happens to the work area: it is cut down to the signed text for a good verdict and left
 * untouched for the others.
 */
#include "gpg/signature_verification.h"
#include "gpg_window_fixture.h"
#include "ui/gpg_operations_wiring.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace vl {
namespace {

using test::GpgTestHome;

// signedText returns what stands between the empty line after the hash headers and the signature
// marker, including the last line end. It does not undo dash escaping: "- - dashed" comes back
// with both dashes.
TEST(SignedText, OnlyTheFramingGoesAndOnlyTheSignedTextStays)
{
    // Filler rather than a working signature: these cases depend on where the marker lines stand,
    // and gpg never sees the text.
    const QString signature = QStringLiteral("-----BEGIN PGP SIGNATURE-----\n\niHUEARYIAB0\n=x+Dd\n"
                                             "-----END PGP SIGNATURE-----");
    // Ends right after the marker line, so each case writes its own headers. In the case without a
    // hash header the added line end is the empty separator line, which makes "first" content and
    // not a header.
    const QString begin = QStringLiteral("-----BEGIN PGP SIGNED MESSAGE-----\n");
    struct Case
    {
        const char* name;
        QString text;
        // nullopt means that no complete signed block was found, which is a different result from
        // a block with empty content.
        std::optional<QString> signedPart;
    };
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
    // Holds a line without gpg's prefix as well as a good and a bad signature line, so picking the
    // wrong line for the detail shows in the result.
    const QString output = QStringLiteral("gpg: first\nother\ngpg: Good signature from \"A\"\n"
                                          "gpg: BAD signature from \"B\"\n");
    EXPECT_EQ(verificationNotice(SignatureVerdict::Good, output),
              QStringLiteral("C>GOOD SIGNATURE\nGood signature from \"A\""));
    // Of two plain gpg lines the later one becomes the detail, without its "gpg: " prefix.
    EXPECT_EQ(verificationNotice(SignatureVerdict::NoSignedData, QStringLiteral("gpg: a\ngpg: b")),
              QStringLiteral("C>NO PGP SIGNED MESSAGE FOUND TO VERIFY\nb"));
    // The undefined verdict keeps the prefix and the line end of gpg's lines and drops "junk".
    // With no gpg line at all, as in the next check, the heading still ends in a line end.
    EXPECT_EQ(verificationNotice(SignatureVerdict::Undefined, QStringLiteral("junk\ngpg: x\n")),
              QStringLiteral("C>Undefined error: \ngpg: x\n"));
    EXPECT_EQ(verificationNotice(SignatureVerdict::Undefined, QStringLiteral("junk")),
              QStringLiteral("C>Undefined error: \n"));
}

// Signatures by a key that is not in the user's home: its user ID claims a good signature.
class VerificationWithGpg : public test::GpgWindowTest
{
protected:
    // One key serves the whole suite, as making it costs several gpg steps. When the home is
    // unusable this returns early, and the test that needs the key reports it through its own
    // check of ok().
    static void SetUpTestSuite()
    {
        stranger = new GpgTestHome(GpgTestHome::Keys::None);
        if (!stranger->ok())
            return;
        test::runTestGpg(stranger->home(),
                         {QStringLiteral("--quick-gen-key"), QLatin1String(kStrangerId),
                          QStringLiteral("ed25519"), QStringLiteral("sign"),
                          QStringLiteral("never")},
                         QString());
    }
    static void TearDownTestSuite()
    {
        // With a repeated run the suite is set up again and makes a new home; the null pointer
        // keeps the deleted one from being used in between.
        delete stranger;
        stranger = nullptr;
    }
    // Signs in the other home, so the user's ring lacks the public key until a test imports it.
    QString strangerSigned(const QByteArray& text)
    {
        return QString::fromLatin1(
            test::gpgWithInput(stranger->home(),
                               {QStringLiteral("--local-user"), QLatin1String(kStrangerId),
                                QStringLiteral("--clearsign")},
                               text));
    }
    // Signs in the user's own test home. The fingerprint selects exactly one key, which a user ID
    // might not.
    QString twinSigned(const QByteArray& text)
    {
        return QString::fromLatin1(gpg({QStringLiteral("--local-user"), key("twin1").fingerprint,
                                        QStringLiteral("--clearsign")},
                                       text));
    }

    // The user ID itself begins with gpg's words for a good signature. A verdict found by
    // searching gpg's readable output for those words would be wrong for a bad signature by this
    // key.
    static inline constexpr char kStrangerId[] = "Good signature from Mallory <m@example.net>";
    static inline GpgTestHome* stranger = nullptr;
};

// Every case must raise exactly one notice, with the verdict on its first line and gpg's detail on
// the second, and must leave no txt.sig behind.
TEST_F(VerificationWithGpg, TheVerdictComesFromTheStatusLinesOverRealOutputs)
{
    ASSERT_TRUE(stranger->ok());
    const QString good = twinSigned("line one\n- dashed\nline three\n");
    // Makes sure that gpg did escape the dashed line; the good case below expects it to stay
    // escaped in the work area.
    ASSERT_TRUE(good.contains(QLatin1String("- - dashed")));
    const QString fromStranger = strangerSigned("signed by someone else\n");
    // A failed gpg run gives an empty text, which would turn the "no public key" case into one
    // without signed data.
    ASSERT_FALSE(fromStranger.isEmpty());
    // Exchanges the armour's checksum line, the one that starts with '=', and leaves the rest
    // alone. "=AAAA" has the right length but the wrong value, while "=AB" is too short to be a
    // checksum.
    const auto withChecksum = [&](const QString& checksum) {
        QStringList lines = good.split(QLatin1Char('\n'));
        for (QString& line : lines) {
            if (line.startsWith(QLatin1Char('=')))
                line = checksum;
        }
        return lines.join(QLatin1Char('\n'));
    };
    // gpg adds the key's validity in brackets: "ultimate" for this key of the user's, "unknown" in
    // the next test for keys that were merely imported.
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
    // Changes one character of the signed text and nothing in the armour, so gpg can still read
    // the signature but it no longer matches.
    QString tampered = good;
    tampered.replace(QLatin1String("line one"), QLatin1String("line 1ne"));
    // The first case loses the text on both sides of the block along with the framing. The last
    // case joins two blocks that are each good, and still the verdict is undefined and both stay
    // in the work area.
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
        // asked() grows over the cases, so the count before the click is the index of the new box:
        // with two boxes recorded, the next is at(2) and the size must become 3.
        const qsizetype before = asked().size();
        form->gpgOperations().VerifySignature1Click();
        ASSERT_EQ(asked().size(), before + 1) << c.name;
        const AskedBox notice = asked().at(before);
        EXPECT_EQ(notice.kind, MsgBxNotice) << c.name;
        const QStringList noticeLines = notice.message.split(QLatin1Char('\n'));
        EXPECT_EQ(noticeLines.first(), c.verdict) << c.name;
        // value(1) gives an empty string if the notice has a single line, so a missing detail
        // fails the comparison without reading past the list.
        if (!c.detail.isEmpty()) {
            EXPECT_EQ(noticeLines.value(1), c.detail) << c.name;
        }
        EXPECT_EQ(form->Memo1->toPlainText(), c.workAreaAfter) << c.name;
        EXPECT_FALSE(exists(QStringLiteral("txt.sig"))) << c.name;
    }

    // Once its key is known, a changed text signed by the key whose user ID says "Good
    // signature" is bad all the same.
    gpg({QStringLiteral("--import")},
        test::runTestGpg(stranger->home(),
                         {QStringLiteral("--armor"), QStringLiteral("--export")}));
    // The same signer as in the "no public key" case, now with the key imported. The verdict has
    // to move from "not available" to "bad", although the quoted user ID contains the words of a
    // good signature.
    QString changed = fromStranger;
    changed.replace(QLatin1String("someone else"), QLatin1String("someone good"));
    form->Memo1->setPlainText(changed);
    answers({{MsgBxAnswerFirst, QString()}});
    const qsizetype before = asked().size();
    form->gpgOperations().VerifySignature1Click();
    ASSERT_EQ(asked().size(), before + 1);
    EXPECT_TRUE(asked().at(before).message.startsWith(
        QLatin1String("C>BAD SIGNATURE\nBAD signature from \"Good signature from Mallory")))
        << asked().at(before).message.toStdString();
    EXPECT_EQ(form->Memo1->toPlainText(), changed);
}

// Good signatures by keys the user cannot rely on: gpg's own warning about the key is part of the
// notice, and a revoked or expired key is named as such.
TEST_F(VerificationWithGpg, AKeyNobodyCertifiedOrThatExpiredOrWasRevokedIsNamedWithGpgsWarning)
{
    // The keys are made apart from the user's ring, which later receives their public parts alone.
    // They arrive without ownertrust, so gpg has no ground to call them valid.
    GpgTestHome other(GpgTestHome::Keys::None);
    ASSERT_TRUE(other.ok());
    // The extra options go in front because gpg expects options before the command and its
    // arguments.
    const auto make = [&](const char* userId, const QStringList& extra, const char* expiry) {
        test::runTestGpg(other.home(),
                         extra + QStringList{QStringLiteral("--quick-gen-key"),
                                             QLatin1String(userId), QStringLiteral("ed25519"),
                                             QStringLiteral("sign"), QLatin1String(expiry)},
                         QString());
    };
    const auto signedBy = [&](const char* userId, const QStringList& extra = {}) {
        return QString::fromLatin1(test::gpgWithInput(
            other.home(),
            extra + QStringList{QStringLiteral("--local-user"), QLatin1String(userId),
                                QStringLiteral("--clearsign")},
            "signed words\n"));
    };
    // A copy of the user's own user ID, an expired key and a key revoked after it signed.
    const QStringList past{QStringLiteral("--faked-system-time"),
                           QStringLiteral("20200101T000000!")};
    make("Vesper User <vesper@example.org>", {}, "never");
    // Created at the faked start of 2020 with a life of one day, so by the real clock it has
    // expired.
    make("Expired Key <expired@example.net>", past, "1d");
    make("Revoked Key <revoked@example.net>", {}, "never");
    const QString copied = signedBy("Vesper User <vesper@example.org>");
    // Signed under the same faked clock, within the key's one day; by the real clock gpg would not
    // sign with it.
    const QString expired = signedBy("Expired Key <expired@example.net>", past);
    // This signature has to be made before the revocation is imported below, since gpg does not
    // sign with a revoked key.
    const QString revoked = signedBy("Revoked Key <revoked@example.net>");
    // gpg stores a ready revocation certificate for each key it makes, named after the fingerprint
    // with ".rev" at the end. Three keys were made here, so the loop has to find the right file.
    const QDir revocations(other.home() + QStringLiteral("/openpgp-revocs.d"));
    QString revokedFingerprint;
    for (const QString& name : revocations.entryList({QStringLiteral("*.rev")})) {
        QByteArray certificate = test::readAll(revocations.filePath(name));
        const QByteArray listed = test::gpgWithInput(
            other.home(), {QStringLiteral("--with-colons"), QStringLiteral("--list-keys"),
                           QStringLiteral("revoked@example.net")});
        // Taking the four characters of ".rev" off the name leaves the fingerprint. The listing
        // covers only the key to revoke, so the other keys' certificates are passed over.
        if (!listed.contains(name.chopped(4).toLatin1()))
            continue;
        revokedFingerprint = name.chopped(4);
        // gpg puts a colon before the armour's first line to prevent an import by accident; with
        // the colon in place the import would find no certificate.
        certificate.replace(":-----BEGIN", "-----BEGIN");
        test::gpgWithInput(other.home(), {QStringLiteral("--import")}, certificate);
    }
    ASSERT_FALSE(revokedFingerprint.isEmpty());
    // Exported after the revocation, so the revoked key reaches the user's ring together with its
    // revocation.
    gpg({QStringLiteral("--import")},
        test::gpgWithInput(other.home(), {QStringLiteral("--armor"), QStringLiteral("--export")}));

    // Returns the notice's lines, or an empty list unless exactly one box came up. The callers
    // check the result, because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    const auto verify = [&](const QString& text) {
        form->Memo1->setPlainText(text);
        answers({{MsgBxAnswerFirst, QString()}});
        const qsizetype before = asked().size();
        form->gpgOperations().VerifySignature1Click();
        return asked().size() == before + 1 ? asked().at(before).message.split(QLatin1Char('\n'))
                                            : QStringList();
    };
    struct Case
    {
        const char* name;
        QString text;
        QString verdict;
        // Compared as a beginning only, since the expired and revoked cases leave open what gpg
        // prints after the quoted user ID.
        QString detailStart;
        QString warning;
        // True only for the good verdict: with an expired or revoked key the text keeps its
        // framing, even though gpg's detail line says "Good signature from".
        bool framingRemoved;
    };
    const QString goodFrom = QStringLiteral("Good signature from ");
    const Case cases[] = {
        {"a copied user ID, not certified", copied, "C>GOOD SIGNATURE",
         goodFrom + "\"Vesper User <vesper@example.org>\" [unknown]",
         "WARNING: This key is not certified with a trusted signature!", true},
        {"an expired key", expired, "C>SIGNATURE BY AN EXPIRED KEY",
         goodFrom + "\"Expired Key <expired@example.net>\"", "Note: This key has expired!", false},
        {"a revoked key", revoked, "C>SIGNATURE BY A REVOKED KEY",
         goodFrom + "\"Revoked Key <revoked@example.net>\"",
         "WARNING: This key has been revoked by its owner!", false},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.text.isEmpty()) << c.name;
        const QStringList notice = verify(c.text);
        // Verdict, detail and warning make three lines; stopping here on another count keeps at(1)
        // and at(2) within the list.
        ASSERT_EQ(notice.size(), 3) << c.name << ": " << notice.join('|').toStdString();
        EXPECT_EQ(notice.at(0), c.verdict) << c.name;
        EXPECT_TRUE(notice.at(1).startsWith(c.detailStart)) << notice.at(1).toStdString();
        EXPECT_EQ(notice.at(2), c.warning) << c.name;
        EXPECT_EQ(form->Memo1->toPlainText() != c.text, c.framingRemoved) << c.name;
    }

    // A key the user trusts never, in the direct trust model.
    QString never; // the copy, not the user's own key
    // The user's own key and the imported copy now share this user ID, so they are told apart by
    // fingerprint, which is field 10 of an "fpr" line, value(9) when counted from 0.
    for (const QByteArray& line :
         gpg({QStringLiteral("--with-colons"), QStringLiteral("--list-keys"),
              QStringLiteral("vesper@example.org")})
             .split('\n')) {
        if (line.startsWith("fpr:") && line.split(':').value(9) != key("user").fingerprint)
            never = QString::fromLatin1(line.split(':').value(9));
    }
    gpg({QStringLiteral("--import-ownertrust")}, never.toLatin1() + ":3:\n");
    // In the direct model a key's validity is the ownertrust set for it. Under the default model
    // that value would only weigh the key's certifications of others, and the notice would not say
    // "never". Written last, as it changes later gpg runs in this home.
    write(QStringLiteral("GnuPG/gpg.conf"), "trust-model direct\n");
    const QStringList notice = verify(copied);
    EXPECT_EQ(notice, (QStringList{QStringLiteral("C>GOOD SIGNATURE"),
                                   goodFrom + "\"Vesper User <vesper@example.org>\" [never]",
                                   QStringLiteral("WARNING: We do NOT trust this key!")}));
}

} // namespace
} // namespace vl
