/*
 * Puts messages made by a real gpg through CheckAllMsgs and checks which of them count as accepted
 * and which files stay behind. The fixture points the settings at a test home and writes one plain
 * text, from which the cases have gpg make messages of different kinds. After a trial the outcome
 * is compared together with the presence of its exchange files in the program folder. The last
 * test blocks the path of the input file to reach the error branch.
 */
#include "file_helpers.h"
#include "gpg/decrypt_only_trial.h"
#include "gpg_test_home.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace vl {
namespace {

using test::GpgTestHome;
using test::GpgTestKeys;
using test::kUserPassphrase;

const QByteArray kPlain = "the message for you\n";

// Trials against real gpg in a throwaway program folder holding the test keys.
class TrialWithGpg : public ::testing::Test
{
public:
    void SetUp() override
    {
        // A skip returns from SetUp before keys is set, and googletest then leaves out the test
        // body, so the null pointer is not followed.
        if (!home.ok())
            GTEST_SKIP() << home.error().toStdString();
        keys = GpgTestKeys::get();
        ASSERT_NE(keys, nullptr);
        settings.program = home.programFolder() + QStringLiteral("GnuPG/gpg");
        settings.homeFolder = home.home();
        test::writeAll(path(QStringLiteral("plain.in")), kPlain);
    }

    QString path(const QString& name) const { return QDir(home.programFolder()).filePath(name); }

    // An armoured message made by gpg with these arguments over the plain text.
    QByteArray made(QStringList arguments, const std::optional<QString>& passphrase = {})
    {
        // Prepending reverses the order: the result reads --output - --armor, then the caller's
        // options, then the file. The options have to stand before the file name, and the single
        // dash sends the message to standard output.
        arguments.prepend(QStringLiteral("--armor"));
        arguments.prepend(QStringLiteral("-"));
        arguments.prepend(QStringLiteral("--output"));
        arguments << path(QStringLiteral("plain.in"));
        const QByteArray message = test::runTestGpg(home.home(), arguments, passphrase);
        EXPECT_TRUE(message.startsWith("-----BEGIN PGP MESSAGE-----")) << message.toStdString();
        return message;
    }
    QByteArray encryptedTo(const char* label)
    {
        // Trusting the key outright keeps gpg from questioning or refusing a recipient whose
        // validity it has not established.
        return made({QStringLiteral("--trust-model"), QStringLiteral("always"),
                     QStringLiteral("--recipient"), keys->key(label).fingerprint,
                     QStringLiteral("--encrypt")});
    }

    bool exists(const QString& name) const { return QFile::exists(path(name)); }

    GpgTestHome home;
    const GpgTestKeys* keys = nullptr;
    GpgSettings settings;
};

TEST_F(TrialWithGpg, OnlyAMessageThatDecryptsWithThePassphraseIsAccepted)
{
    struct Case
    {
        const char* name;
        // Called when its case runs, not when the table is built, so a failing gpg call is
        // reported under the name of that case.
        std::function<QByteArray(TrialWithGpg&)> message;
        const char* passphrase;
        bool leftoverPlainText;
        bool accepted;
    };
    const Case cases[] = {
        {"ForTheUser", [](TrialWithGpg& t) { return t.encryptedTo("user"); }, kUserPassphrase,
         false, true},
        {"WrongPassphrase", [](TrialWithGpg& t) { return t.encryptedTo("user"); }, "wrong", false,
         false},
        {"AnotherKeysMessage", [](TrialWithGpg& t) { return t.encryptedTo("dotted"); },
         kUserPassphrase, false, false},
        {"SymmetricWithAnotherPassphrase",
         [](TrialWithGpg& t) {
             // Loopback lets gpg read the passphrase from descriptor 0 instead of opening a
             // pinentry window.
             return t.made({QStringLiteral("--pinentry-mode"), QStringLiteral("loopback"),
                            QStringLiteral("--passphrase-fd"), QStringLiteral("0"),
                            QStringLiteral("--symmetric")},
                           QStringLiteral("another passphrase"));
         },
         kUserPassphrase, false, false},
        // Anyone can make one without a key; gpg writes its text, but nothing was decrypted.
        {"LiteralData", [](TrialWithGpg& t) { return t.made({QStringLiteral("--store")}); },
         kUserPassphrase, false, false},
        // A plain text left from an earlier run never counts.
        {"LeftoverPlainText", [](TrialWithGpg& t) { return t.encryptedTo("dotted"); },
         kUserPassphrase, true, false},
        {"NotOpenPgpAtAll", [](TrialWithGpg&) { return QByteArray("just text\r\n"); },
         kUserPassphrase, false, false},
    };
    // The cases share one folder. From the third on, dec.bat and encrypt.txt.gpg of the refused
    // trial before are still there, so a trial must also replace old files; the comparison with
    // message below shows that it did.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray message = c.message(*this);
        if (c.leftoverPlainText)
            test::writeAll(path(QStringLiteral("encrypt.txt")), "stale plain text\r\n");
        const TrialOutcome outcome = CheckAllMsgs(
            settings, message, QString::fromLatin1(c.passphrase), home.programFolder());
        // A refusal is an ordinary result, not an error: the text stays empty for refused messages
        // too.
        EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
        EXPECT_EQ(outcome.accepted, c.accepted);
        // No plain text is left either way; a refused trial leaves its command and its input.
        EXPECT_FALSE(exists(QStringLiteral("encrypt.txt")));
        EXPECT_FALSE(exists(QStringLiteral("plain.txt")));
        EXPECT_EQ(exists(QStringLiteral("dec.bat")), !c.accepted);
        EXPECT_EQ(exists(QStringLiteral("encrypt.txt.gpg")), !c.accepted);
        if (!c.accepted) {
            const QByteArray command = test::readAll(path(QStringLiteral("dec.bat")));
            EXPECT_TRUE(command.contains("--decrypt-files encrypt.txt.gpg")) << command.data();
            // The command file outlives a refused trial, so the passphrase that was tried must not
            // be written in it.
            EXPECT_FALSE(command.contains(c.passphrase));
            EXPECT_EQ(test::readAll(path(QStringLiteral("encrypt.txt.gpg"))), message);
        }
    }
}

TEST_F(TrialWithGpg, AnInputThatCannotBeWrittenEndsWithAnError)
{
    // A folder with the name of the input file makes opening it for writing fail whatever the
    // user's rights are; taking away permissions would not stop root.
    ASSERT_TRUE(QDir(home.programFolder()).mkdir(QStringLiteral("encrypt.txt.gpg")));
    const TrialOutcome outcome = CheckAllMsgs(
        settings, encryptedTo("user"), QString::fromLatin1(kUserPassphrase), home.programFolder());
    EXPECT_FALSE(outcome.accepted);
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("encrypt.txt.gpg")));
}

} // namespace
} // namespace vl
