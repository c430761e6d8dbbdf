/*
 * Runs the client's encrypt, symmetric encrypt and clear-sign commands on the main window with a
 * real gpg and the test keys. A test fills Memo1, queues replies with answers() before the command
 * that needs them, then checks the boxes, the pauses and the new window text. Encrypted results
 * are read back by a gpg process of the test's own. Box texts and pauses pile up over a whole
 * test, so later steps use last() or skip earlier boxes with mid().
 */
#include "gpg/clearsign_encrypt.h"
#include "gpg_window_fixture.h"
#include "startup/startup_steps.h"
#include "ui/gpg_operations_wiring.h"
#include "ui/recipient_menus.h"
#include "ui/work_area_wiring.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace vl {
namespace {

using test::kUserPassphrase;
using test::RecordingRunner;

const QString kRight = QLatin1String(kUserPassphrase);
const QString kEnter = QStringLiteral("Enter Passphrase:");
const QString kQuestion = QStringLiteral("C*Encrypt the data in the window?");
// Holds header lines, a blank line, a character of two bytes in UTF-8, and no newline at the end.
const QString kPlain = QStringLiteral("To: somebody\nSubject: plans\n\nMeet at noon, \u00e4.");

class EncryptionWithGpg : public test::GpgWindowTest
{
protected:
    // SetUp reads this flag, so it has to be set in the constructor. InvalidPph->isVisible(),
    // recorded at each pause, is false as long as its window is hidden.
    EncryptionWithGpg() { showWindowAtSetUp = true; }
    QString workArea() const { return form->Memo1->toPlainText(); }
    // The "PGP Encrypt To" item standing for the key.
    QAction* keyItem(const char* label)
    {
        // BuildMagMenu runs before the search; an item is matched by the fingerprint in its data,
        // not by its text.
        form->recipientMenus().BuildMagMenu();
        for (QAction* item : form->EncryptTo->actions()) {
            if (item->data().toString() == key(label).fingerprint)
                return item;
        }
        return nullptr;
    }
    // gpg's status lines of decrypting the text with the user's passphrase, and the plain text.
    std::pair<QByteArray, QByteArray> decryptedByGpg(const QString& text, const QString& phrase)
    {
        // Lies outside the program folder, so the plain text stays out of the tree that
        // expectNowhere searches. An old file is removed first because gpg in batch mode will not
        // overwrite one.
        const QString out = home.programFolder() + QStringLiteral("../check.out");
        QFile::remove(out);
        const QByteArray status =
            gpg({QStringLiteral("--pinentry-mode"), QStringLiteral("loopback"),
                 QStringLiteral("--passphrase"), phrase, QStringLiteral("--status-fd"),
                 QStringLiteral("1"), QStringLiteral("--output"), out, QStringLiteral("--decrypt")},
                text.toUtf8());
        const QByteArray plain = test::readAll(out);
        QFile::remove(out);
        return {status, plain};
    }
    QByteArray packets(const QString& text)
    {
        return gpg({QStringLiteral("--list-packets")}, text.toUtf8());
    }
};

TEST_F(EncryptionWithGpg, ToAKeyWithAndWithoutItsIdAndThePlainCopyComesBack)
{
    QAction* item = keyItem("user");
    ASSERT_NE(item, nullptr);
    for (const bool throwKeyId : {false, true}) {
        form->ThrowKeyID1->setChecked(throwKeyId);
        form->Memo1->setPlainText(kPlain);
        answers({{MsgBxAnswerFirst, QString()}});
        item->trigger();
        EXPECT_EQ(boxTexts().last(), kQuestion);
        ASSERT_TRUE(workArea().startsWith(QLatin1String("-----BEGIN PGP MESSAGE-----")));
        const QByteArray listed = packets(workArea());
        EXPECT_TRUE(listed.contains(":pubkey enc packet:")) << listed.toStdString();
        // Checked in both directions: with throwKeyId false the zero key id must be missing from
        // the listing, with true it must be there.
        EXPECT_EQ(listed.contains("keyid 0000000000000000"), throwKeyId) << listed.toStdString();
        const auto [status, plain] = decryptedByGpg(workArea(), kRight);
        EXPECT_EQ(plain, workAreaFileBytes(kPlain));
        EXPECT_FALSE(status.contains("GOODSIG")); // not signed
        expectNoExchangeFiles();
    }

    // The first return puts the plain copy back and removes its file, so the second, through the
    // menu, has nothing to restore and leaves the changed text.
    form->gpgOperations().ReturnOrigionalMsg1Click();
    EXPECT_EQ(workArea(), kPlain);
    EXPECT_FALSE(QFile::exists(savedWorkAreaPath()));
    form->Memo1->setPlainText(QStringLiteral("changed since"));
    form->workArea().menus().ReturnOrigionalMsg1->trigger();
    EXPECT_EQ(workArea(), QStringLiteral("changed since")); // consumed by the first return
}

TEST_F(EncryptionWithGpg, SignedWithTheSessionPassphraseOrOneAskedAtEachAttempt)
{
    RecordingRunner runner;
    form->Sign3->setChecked(true);
    form->clientState().EncryptRecipient = key("user").fingerprint;
    form->KeepPasswordSession1->setChecked(true);
    form->clientState().SessionPassphrase = kRight;
    form->Memo1->setPlainText(kPlain);
    answers({{MsgBxAnswerFirst, QString()}});
    form->gpgOperations().EncryptToClick();
    EXPECT_EQ(boxTexts(), QStringList{kQuestion}); // no prompt
    auto [status, plain] = decryptedByGpg(workArea(), kRight);
    EXPECT_TRUE(status.contains("[GNUPG:] GOODSIG")) << status.toStdString();
    EXPECT_TRUE(status.contains(key("user").fingerprint.toLatin1()));
    EXPECT_EQ(plain, workAreaFileBytes(kPlain));

    // Without the session passphrase it is asked; a refused one brings the question back.
    form->KeepPasswordSession1->setChecked(false);
    form->Memo1->setPlainText(kPlain);
    // The question is accepted, the wrong phrase refused, the question comes again and the right
    // phrase signs. With the question of the first part that makes five boxes, and mid(1) leaves
    // these four.
    answers({{MsgBxAnswerFirst, QString()},
             {MsgBxAnswerFirst, QStringLiteral("wrong 4u")},
             {MsgBxAnswerFirst, QString()},
             {MsgBxAnswerFirst, kRight}});
    form->gpgOperations().EncryptToClick();
    EXPECT_EQ(boxTexts().mid(1), (QStringList{kQuestion, kEnter, kQuestion, kEnter}));
    // One entry for the whole test: the refused phrase caused the only pause, and the label was
    // visible during it.
    EXPECT_EQ(invalidShownAtPause, QList<bool>{true});
    std::tie(status, plain) = decryptedByGpg(workArea(), kRight);
    EXPECT_TRUE(status.contains("[GNUPG:] GOODSIG"));
    expectNoExchangeFiles();
    expectNowhere(kRight, runner);
    expectNowhere(QStringLiteral("wrong 4u"), runner);
}

TEST_F(EncryptionWithGpg, ARecipientWithoutAKeyIsToldOnceAndNotLookedUp)
{
    RecordingRunner runner;
    form->clientState().EncryptRecipient = QStringLiteral("Nobody@Example.invalid");
    form->Memo1->setPlainText(kPlain);
    answers({{MsgBxAnswerFirst, QString()}});
    form->gpgOperations().EncryptToClick();
    ASSERT_EQ(boxTexts().size(), 2);
    EXPECT_TRUE(boxTexts().at(1).contains(QLatin1String("nobody@example.invalid")))
        << boxTexts().at(1).toStdString();
    EXPECT_TRUE(invalidShownAtPause.isEmpty());
    EXPECT_EQ(workArea(), kPlain);
    expectNoExchangeFiles();
    // Only the recipient is lower-cased; the home folder is handed as it is.
    const QStringList& command = runner.commandLines.last();
    EXPECT_TRUE(command.contains(home.home()));
    // Reads the value right behind the option. With "local", gpg looks only in its own keyring and
    // asks no server for the key.
    EXPECT_EQ(command.at(command.indexOf(QStringLiteral("--auto-key-locate")) + 1),
              QStringLiteral("local"));

    form->Memo1->clear();
    // No replies of its own: the three cancels that answers() adds cover the three boxes expected
    // below, one for each command on the empty window.
    answers({});
    form->gpgOperations().EncryptToClick();
    // The work-area menu's items run the commands.
    form->workArea().menus().SymmetricEncrypt1->trigger();
    form->workArea().menus().ClearsignMessage1->trigger();
    EXPECT_EQ(boxTexts().mid(2),
              (QStringList{"C*No data in window to encrypt.", "C*No data in window to encrypt.",
                           "C*No data in window to Sign."}));
}

TEST_F(EncryptionWithGpg, ClearSignTriesTheSessionPassphraseOnceThenAsks)
{
    RecordingRunner runner;
    form->KeepPasswordSession1->setChecked(true);
    form->clientState().SessionPassphrase = QStringLiteral("stale one");
    form->Memo1->setPlainText(kPlain);
    answers({{MsgBxAnswerFirst, kRight}});
    form->gpgOperations().ClearsignMessageClick();
    // The stale session phrase is tried without a box, so the one prompt comes after its refusal;
    // the pause below belongs to that refusal.
    EXPECT_EQ(boxTexts(), QStringList{kEnter});
    EXPECT_EQ(invalidShownAtPause, QList<bool>{true});
    EXPECT_TRUE(workArea().startsWith(QLatin1String("-----BEGIN PGP SIGNED MESSAGE-----")));
    // The phrase typed at the prompt does not replace the one kept for the session.
    EXPECT_EQ(form->clientState().SessionPassphrase, QStringLiteral("stale one"));
    expectNoExchangeFiles();

    // The mint's way: the text in, the signed text out.
    WorkAreaGpgContext context;
    context.gpg = clientGpgSettings(form->gpgOptions());
    context.folder = home.programFolder();
    context.localUser = localUserArgument(form->gpgOptions());
    const ExchangeResult refused = clearSignText(context, kPlain, QStringLiteral("nope"));
    EXPECT_EQ(refused.outcome, GpgOutcome::PassphraseRefused);
    const ExchangeResult signedText = clearSignText(context, kPlain, kRight);
    ASSERT_EQ(signedText.outcome, GpgOutcome::Succeeded);
    EXPECT_TRUE(signedText.text.startsWith(QLatin1String("-----BEGIN PGP SIGNED MESSAGE-----")));
    form->Memo1->setPlainText(signedText.text);
    answers({{MsgBxAnswerFirst, QString()}});
    form->workArea().menus().VerifySignature1->trigger();
    EXPECT_TRUE(boxTexts().last().startsWith(QLatin1String("C>GOOD SIGNATURE\nGood signature "
                                                           "from \"Vesper User")));
    // kPlain has no newline at its end; the text taken out of the signed message has one.
    EXPECT_EQ(workArea(), kPlain + QLatin1Char('\n'));
    expectNoExchangeFiles();
    expectNowhere(kRight, runner);
    expectNowhere(QStringLiteral("stale one"), runner);
}

TEST_F(EncryptionWithGpg, SymmetricEncryptionSavesThePlainCopyUnlessItIsAMessage)
{
    RecordingRunner runner;
    const QString phrase = QStringLiteral("sym words 3");
    form->Memo1->setPlainText(kPlain);
    answers({{MsgBxAnswerFirst, QString()}, {MsgBxAnswerFirst, phrase}});
    form->gpgOperations().SymmetricEncryptClick();
    EXPECT_EQ(boxTexts(), (QStringList{"C*Symmetrically encrypt the data in the window?", kEnter}));
    const QString encrypted = workArea();
    ASSERT_TRUE(encrypted.startsWith(QLatin1String("-----BEGIN PGP MESSAGE-----")));
    EXPECT_EQ(decryptedByGpg(encrypted, phrase).second, workAreaFileBytes(kPlain));
    EXPECT_EQ(test::readAll(savedWorkAreaPath()), workAreaFileBytes(kPlain));
    expectNoExchangeFiles();

    // Encrypting the message again keeps the plain copy of the first.
    answers({{MsgBxAnswerFirst, QString()}, {MsgBxAnswerFirst, phrase}});
    form->gpgOperations().SymmetricEncryptClick();
    // Differing text shows that the second encryption really ran, so the unchanged saved copy
    // below is not just the result of a command that did nothing.
    EXPECT_NE(workArea(), encrypted);
    EXPECT_EQ(test::readAll(savedWorkAreaPath()), workAreaFileBytes(kPlain));

    // Cancelled at the question or the prompt: nothing happens.
    const QString before = workArea();
    // First cancel at the question, then accept it and cancel at the passphrase prompt; the window
    // must hold the same message after both.
    answers({{MsgBxAnswerSecond, QString()}});
    form->gpgOperations().SymmetricEncryptClick();
    answers({{MsgBxAnswerFirst, QString()}, {MsgBxAnswerSecond, QString()}});
    form->gpgOperations().SymmetricEncryptClick();
    EXPECT_EQ(workArea(), before);
    expectNoExchangeFiles();
    // TearDown looks only for the user's passphrase, so this phrase needs its own search.
    expectNowhere(phrase, runner);
}

} // namespace
} // namespace vl
