/*
 * Compares the texts the nym set-up produces byte by byte: gpg's key generation parameters, the
 * package with the public key and hSub, the configuration message and the filled-in header
 * template. Line ends matter throughout, as the output uses CRLF whatever the input had. The last
 * test takes the header template from the source tree and passes it through the set-up's and the
 * mint's functions in turn, so that a change to either side shows.
 */
#include "file_helpers.h"
#include "mixmaster/minting.h"
#include "mixmaster/work_area_lines.h"
#include "test_paths.h"
#include "wizard/nym_package.h"

#include <QList>
#include <gtest/gtest.h>

namespace {

TEST(NymPackage, KeyGenerationParametersLineByLine)
{
    const QByteArray text = vl::keyGenerationParameters(QStringLiteral("Bob.Smith"),
                                                        QStringLiteral("bob.smith@nym.example"),
                                                        QStringLiteral("pass phrase 1"));
    ASSERT_TRUE(text.endsWith("\r\n"));
    // The text ends in a line break, so split gives one empty element after it, which removeLast
    // drops. The loop then insists on a carriage return in every line before cutting it off.
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast();
    for (QByteArray& line : lines) {
        ASSERT_TRUE(line.endsWith('\r')) << line.constData();
        line.chop(1);
    }
    const QList<QByteArray> expected = {
        "%echo",
        "%echo",
        "%echo *** Generating an RSA key and sub key ***",
        "%echo Keys have been generated when this window closes",
        "%echo Please wait for this window to close...",
        "%echo",
        "%echo",
        "%echo (Move mouse around within the DOS window while key is being generated.)",
        "%echo",
        "%echo Name: Bob.Smith",
        "%echo Email: bob.smith@nym.example",
        "%echo Key type: RSA",
        "%echo Subkey type: RSA",
        "%echo Key length: 4096",
        "%echo Subkey length: 4096",
        "%echo Key expires: Never",
        "%echo",
        "Key-Type: RSA",
        "Key-Length: 4096",
        "Subkey-Type: RSA",
        "Subkey-Length: 4096",
        "Name-Real: Bob.Smith",
        "Name-Email: bob.smith@nym.example",
        "Expire-Date: 0",
        "Passphrase: pass phrase 1",
        "%commit",
        "%echo Public and secret keys have been generated!",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(text.count("pass phrase 1"), 1) << "the passphrase stands in one line only";
}

TEST(NymPackage, PackageConfigurationMessageAndPlaceholder)
{
    // The hSub goes in untouched, so the blanks of " s " give two blanks after "Hsub:", and no
    // line break follows it.
    EXPECT_EQ(vl::nymPackageText("-----BEGIN-----\nabc\n-----END-----\n", QStringLiteral(" s ")),
              QByteArray("-----BEGIN-----\r\nabc\r\n-----END-----\r\nHsub:  s "));
    // Key text without a final line break gets one, or "Hsub:" would run on behind the END line.
    EXPECT_EQ(vl::nymPackageText("-----END-----", QStringLiteral("s")),
              QByteArray("-----END-----\r\nHsub: s"));

    EXPECT_EQ(vl::nymConfigurationMessage(QStringLiteral("config@nym.example"),
                                          QStringLiteral("-----BEGIN PGP MESSAGE-----\n\nxyz\n"
                                                         "-----END PGP MESSAGE-----\n")),
              QStringLiteral("To: config@nym.example\r\nChain: *,*,*;copies=3;\r\nSubject: No "
                             "Subject\r\n\r\n-----BEGIN PGP MESSAGE-----\r\n\r\nxyz\r\n"
                             "-----END PGP MESSAGE-----\r\n"));

    // The placeholder is matched by case, so "Your-Nym-Name-Here" stays. A line feed alone, CRLF
    // and a carriage return alone at the end all come out as CRLF.
    EXPECT_EQ(vl::fillNymPlaceholder("From: your-nym-name-here\nX: Your-Nym-Name-Here\r\n"
                                     "Reply: your-nym-name-here@x\r",
                                     QStringLiteral("Bob.Smith")),
              QByteArray("From: Bob.Smith\r\nX: Your-Nym-Name-Here\r\nReply: Bob.Smith@x\r\n"));
}

// The header template the program folder starts with: the box asks for "To:" and "Subject:",
// and the mint's check holds the message back until both have a value; the set-up puts the nym
// name into the "From: " line.
TEST(NymPackage, TheShippedHeaderTemplateFitsTheMintAndTheSetUp)
{
    const QByteArray shipped =
        vl::test::readAll(QStringLiteral(VL_SOURCE_DIR "/dist/template/"
                                                       "System/MintHeaders.txt"));
    const QStringList lines = vl::fileLines(shipped);
    ASSERT_EQ(lines, (QStringList{"From: your-nym-name-here@lorvik.example", "To: ", "Subject: "}));
    const QStringList text{QStringLiteral("Hello")};
    // "To: " and "Subject: " are still without a value, so the message is not complete.
    EXPECT_FALSE(vl::mintHeadersLookComplete(vl::withHeaderTemplate(text, lines)));

    const QStringList filled =
        vl::fileLines(vl::fillNymPlaceholder(shipped, QStringLiteral("Bob.Smith")));
    // Only the placeholder is replaced; the domain behind it comes from the template.
    EXPECT_EQ(filled.value(0), QStringLiteral("From: Bob.Smith@lorvik.example"));
    QStringList message = vl::withHeaderTemplate(text, filled);
    EXPECT_FALSE(vl::mintHeadersLookComplete(message));
    message[1] += QStringLiteral("alice@example.org");
    message[2] += QStringLiteral("Hi");
    EXPECT_TRUE(vl::mintHeadersLookComplete(message));
}

} // namespace
