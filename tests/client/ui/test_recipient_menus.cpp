#include "credential_store.h"
#include "file_helpers.h"
#include "gpg/gpg_keys.h"
#include "gpg/gpg_locator.h"
#include "gpg_test_home.h"
#include "process/scrub.h"
#include "small_filesystem.h"
#include "startup/client_state.h"
#include "startup/program_folder.h"
#include "startup/startup_steps.h"
#include "ui/gpg_operations_wiring.h"
#include "ui/gpg_startup.h"
#include "ui/main_window.h"
#include "ui/recipient_menus.h"
#include "ui/window_lifecycle.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace vl {

// GoogleTest finds this by argument-dependent lookup, which does not look into an unnamed
// namespace, so it stands outside the one below. A failed comparison then prints captions and
// recipients.
void PrintTo(const RecipientItem& item, std::ostream* os)
{
    *os << "{" << item.caption.toStdString() << " -> " << item.recipient.toStdString() << "}";
}

namespace {

using test::GpgTestHome;
using test::GpgTestKeys;

TEST(KeyMenuItems, SortedCaseBlindCutToTwentyAndStandingForTheFingerprint)
{
    // The lists run in parallel, so the empty name takes FE with it. Sorting uses the whole name
    // as given: the leading spaces put "  padded name  " first, and A comes before B although both
    // are cut to "Theodora Quincy-Marl" afterwards.
    const QStringList names{"zeta",           "Theodora Quincy-Marlowe B", "",
                            "Alpha",          "Theodora Quincy-Marlowe A", "beta",
                            "  padded name  "};
    const QStringList fingerprints{"FZ", "FB", "FE", "FA", "FA2", "FBETA", "FP"};
    EXPECT_EQ(keyMenuItems(names, fingerprints),
              (QList<RecipientItem>{{"padded name", "FP"},
                                    {"Alpha", "FA"},
                                    {"beta", "FBETA"},
                                    {"Theodora Quincy-Marl", "FA2"},
                                    {"Theodora Quincy-Marl", "FB"},
                                    {"zeta", "FZ"}}));
}

TEST(AddressFile, OneRecipientPerLineWithBlankAndCommentLinesSkipped)
{
    // The line is cut to 100 characters before it is trimmed: two spaces and 98 of the x's remain,
    // so 98 x's are expected.
    const QByteArray longLine = "  " + QByteArray(120, 'x') + "@example.org";
    const QByteArray contents = "zed@example.org\r\n"
                                "  \r\n"
                                ";commented@example.org\r\n"
                                " ;kept@example.org\r\n"
                                "\r\n" +
                                longLine +
                                "\n"
                                "Amy & Co <amy@example.org>  \n"
                                "bob@example.org";
    EXPECT_EQ(addressFileRecipients(contents),
              (QStringList{QString::fromLatin1(QByteArray(98, 'x')), ";kept@example.org",
                           "Amy & Co <amy@example.org>", "bob@example.org", "zed@example.org"}));
    EXPECT_TRUE(addressFileRecipients(QByteArray()).isEmpty());
}

TEST(MenuText, AnAmpersandIsShownAsItStands)
{
    // Qt reads a single ampersand in a menu text as a shortcut mark. The helper doubles it, and
    // iconText(), which takes such marks out, gives the name back.
    QMenu menu;
    QAction* action = menu.addAction(literalMenuText(QStringLiteral("Carol & Co")));
    EXPECT_EQ(action->text(), QStringLiteral("Carol && Co"));
    EXPECT_EQ(action->iconText(), QStringLiteral("Carol & Co"));
}

// The two menus on the main window, the key menu from real gpg's listing.
class RecipientMenusOnTheWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!home.ok())
            GTEST_SKIP() << home.error().toStdString();
        setProgramFolder(home.programFolder());
        // Both files are in place before the window is made and the keys are listed. The ini ticks
        // the option under which param.txt's GnuPG paths count, and no item for the removekey name
        // is expected in the menu.
        write(QStringLiteral("param.txt"), "gnupghome=./GnuPG\r\nremovekey=Twin Name\r\n");
        write(QStringLiteral("vesperline.ini"),
              "[Form1]\r\nUsersPublicKeys_Text=Vesper User\r\nUserDefGpgPaths_Checked=True\r\n");
        form = std::make_unique<TForm1>(&store);
        // The hooks only record, so no error box waits for an answer, and each click adds the
        // recipient found in the client state at that moment.
        form->windowCalls().errorBox = [this](const QString& text) { errors.append(text); };
        form->windowCalls().encryptToClick = [this] {
            recipients.append(form->clientState().EncryptRecipient);
        };
        ASSERT_TRUE(AcquireGpgKeys(*form, form->windowCalls()));
    }
    // An earlier file of that name is replaced. A failed open ends only this helper: the failure
    // is recorded, but the calling test runs on.
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(home.programFolder() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads as empty, so a comparison with expected contents fails.
    QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QStringList texts(const QMenu* menu)
    {
        QStringList list;
        for (const QAction* action : menu->actions())
            list.append(action->text());
        return list;
    }
    // The encryption subkey's id, as an encrypted message names its recipient.
    QString encryptionKeyId(const char* label)
    {
        const QByteArray listing = test::runTestGpg(
            home.home(), {QStringLiteral("--with-colons"), QStringLiteral("--list-keys"),
                          GpgTestKeys::get()->key(label).fingerprint});
        // The first subkey record wins. Its fifth field is the key id:
        // "sub:u:255:18:0123456789ABCDEF:" gives "0123456789ABCDEF".
        for (const QByteArray& line : listing.split('\n')) {
            if (line.startsWith("sub:"))
                return QString::fromLatin1(line.split(':').value(4));
        }
        return {};
    }

    // Members are destroyed in reverse order, so the window goes before the store it was given and
    // before the gpg home.
    GpgTestHome home;
    MemoryCredentialStore store;
    std::unique_ptr<TForm1> form;
    QStringList errors;
    QStringList recipients;
};

TEST_F(RecipientMenusOnTheWindow, SignFirstThenTheSortedCaptionsEachForItsOwnKey)
{
    form->recipientMenus().BuildMagMenu();
    form->recipientMenus().BuildMagMenu(); // a second build replaces the items
    // Fetched after the second build, since the first build's items are gone by then. "(Sign)" is
    // item 0, so items 3 and 4 are the two equal captions and item 2 is "Carol && Co".
    const QList<QAction*> items = form->EncryptTo->actions();
    EXPECT_EQ(texts(form->EncryptTo),
              (QStringList{"(Sign)", "Bob.Brown", "Carol && Co", "Theodora Quincy-Marl",
                           "Theodora Quincy-Marl", "Vesper User", "Vesper User"}));
    ASSERT_EQ(items.size(), 7);
    EXPECT_EQ(items[0], form->Sign3);

    // Two captions alike: each item still encrypts to its own key.
    form->Memo1->setPlainText(QStringLiteral("plain text\nsecond line"));
    // The click is handled before trigger() returns, so the recipient and the saved copy can be
    // checked at once.
    items[4]->trigger();
    const QString longb = GpgTestKeys::get()->key("longb").fingerprint;
    ASSERT_EQ(recipients, QStringList{longb});
    EXPECT_EQ(read(savedWorkAreaPath()), "plain text\r\nsecond line\r\n");

    // Equal captions prove nothing about the key, so real gpg encrypts to the recorded fingerprint
    // and the packet listing tells which subkey was used.
    GpgRun encrypt;
    encrypt.arguments = {"--always-trust", "--armor",     "--output",    "enc.gpg",
                         "--encrypt",      "--recipient", recipients[0], "plain.txt"};
    encrypt.workingFolder = home.programFolder();
    write(QStringLiteral("plain.txt"), "to one key only\r\n");
    const GpgResult encrypted = runGpg(clientGpgSettings(form->gpgOptions()), encrypt);
    ASSERT_TRUE(QFile::exists(home.programFolder() + QStringLiteral("enc.gpg")))
        << encrypted.process.output.toStdString();
    // With --list-only gpg names the recipients without decrypting, so no passphrase is needed.
    const QByteArray packets = test::runTestGpg(home.home(), {QStringLiteral("--list-only"),
                                                              QStringLiteral("--list-packets"),
                                                              home.programFolder() + "enc.gpg"});
    // An empty id would shorten the search text to "keyid ", which matches whatever key was used.
    ASSERT_EQ(encryptionKeyId("longb").size(), 16);
    EXPECT_TRUE(packets.contains("keyid " + encryptionKeyId("longb").toLatin1()));
    EXPECT_FALSE(packets.contains("keyid " + encryptionKeyId("longa").toLatin1()));

    // A new plain copy goes over the earlier one, which is scrubbed first.
    QStringList scrubbed;
    // Scrubbing reports each pass; counting only pass 3 lists a file once per scrub.
    const ScrubPassObserver previous = setScrubPassObserver([&](const QString& file, int pass) {
        if (pass == 3)
            scrubbed.append(file);
    });
    form->Memo1->setPlainText(QStringLiteral("plain text\nsecond line"));
    items[4]->trigger();
    // The observer refers to a local list, so it must be taken off before the test ends.
    setScrubPassObserver(previous);
    EXPECT_EQ(scrubbed, QStringList{savedWorkAreaPath()});
    EXPECT_EQ(read(savedWorkAreaPath()), "plain text\r\nsecond line\r\n");

    // An encrypted work area is not saved over the plain copy.
    form->Memo1->setPlainText(QStringLiteral("-----BEGIN PGP MESSAGE-----\nxyz"));
    items[2]->trigger();
    EXPECT_EQ(recipients.last(), GpgTestKeys::get()->key("amp").fingerprint);
    EXPECT_EQ(read(savedWorkAreaPath()), "plain text\r\nsecond line\r\n");

    // "(Sign)" only flips its tick.
    const bool signing = form->Sign3->isChecked();
    form->Sign3->trigger();
    EXPECT_NE(form->Sign3->isChecked(), signing);
    // Still the three clicks on keys: item 4 twice and item 2 once.
    EXPECT_EQ(recipients.size(), 3);
}

// The scrub of the earlier plain copy keeps the window live: the client is busy from the click on,
// so a click meanwhile starts no other operation before the encryption.
TEST_F(RecipientMenusOnTheWindow, TheClientIsBusyFromTheClickThroughTheScrubOfTheEarlierCopy)
{
    form->recipientMenus().BuildMagMenu();
    write(QStringLiteral("System/msgtemp.txt"), "the earlier plain text\r\n");
    QList<bool> busyWhileScrubbing;
    const ScrubPassObserver previous = setScrubPassObserver([&](const QString&, int pass) {
        busyWhileScrubbing.append(form->lifecycle().buttons().busy());
        if (pass == 1)
            QTest::mouseClick(form->Clear1, Qt::LeftButton); // would empty the work area
    });
    bool busyAtTheEncryption = false;
    form->windowCalls().encryptToClick = [&] {
        busyAtTheEncryption = form->lifecycle().buttons().busy();
    };
    form->Memo1->setPlainText(QStringLiteral("the new plain text"));
    form->EncryptTo->actions().at(1)->trigger();
    setScrubPassObserver(previous);
    EXPECT_EQ(busyWhileScrubbing, (QList<bool>{true, true, true}));
    EXPECT_TRUE(busyAtTheEncryption);
    EXPECT_FALSE(form->lifecycle().buttons().busy());
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("the new plain text"));
    EXPECT_EQ(read(savedWorkAreaPath()), "the new plain text\r\n");
}

TEST_F(RecipientMenusOnTheWindow, TheAddressMenuComesFromTheAddressFile)
{
    write(QStringLiteral("System/Addresses.txt"),
          "zed@example.org\r\n  \r\n;old@example.org\r\nAmy & Co <amy@example.org>\r\n");
    ASSERT_TRUE(form->recipientMenus().BuildAddrMenu());
    ASSERT_TRUE(form->recipientMenus().BuildAddrMenu());
    EXPECT_EQ(texts(form->PopupMenu2),
              (QStringList{"Amy && Co <amy@example.org>", "zed@example.org"}));
    form->PopupMenu2->actions().at(0)->trigger();
    // The doubled ampersand belongs to the caption alone; the recipient keeps the address as the
    // file has it.
    EXPECT_EQ(recipients, QStringList{"Amy & Co <amy@example.org>"});

    // Without the file the build reports one error and marks the start-up as failed. It also
    // empties the menu, so no address from the earlier build can still be picked.
    QFile::remove(addressFilePath());
    EXPECT_FALSE(form->recipientMenus().BuildAddrMenu());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(addressFilePath()));
    EXPECT_TRUE(form->clientState().StartupFailed);
    EXPECT_TRUE(form->PopupMenu2->actions().isEmpty());
}

// A recipient chosen from "PGP Encrypt To" while the plain copy cannot be saved (a full disk):
// the save's words in the error box, no encryption, and the earlier copy stays for "Return
// origional msg".
TEST(RecipientOnAFullDisk, TellsTheSavesWordsEncryptsNothingAndTheEarlierCopyStays)
{
    test::SmallFilesystem fs;
    ASSERT_TRUE(fs.valid());
    setProgramFolder(fs.path());
    ASSERT_TRUE(QDir().mkpath(fs.filePath(QStringLiteral("System"))));
    MemoryCredentialStore store;
    TForm1 form(&store);
    QStringList errors;
    QStringList recipients;
    form.windowCalls().errorBox = [&](const QString& text) { errors.append(text); };
    form.windowCalls().encryptToClick = [&] {
        recipients.append(form.clientState().EncryptRecipient);
    };
    form.PublicKeysComboBox->addItem(QStringLiteral("Carol & Co"), QStringLiteral("C0FFEE"));
    form.recipientMenus().BuildMagMenu();
    const QList<QAction*> items = form.EncryptTo->actions();
    ASSERT_EQ(items.size(), 2);
    const QString copy = savedWorkAreaPath();
    test::writeAll(copy, "the earlier plain text\r\n");
    form.Memo1->setPlainText(QStringLiteral("A long letter.\n").repeated(8192));

    fs.fill();
    items[1]->trigger();
    fs.release();

    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Could not write ") + copy))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[0].endsWith(QStringLiteral("The file was left as it was.")));
    EXPECT_TRUE(recipients.isEmpty()) << "encrypted although the plain copy was not saved";
    EXPECT_EQ(test::readAll(copy), "the earlier plain text\r\n");
    EXPECT_EQ(QDir(fs.filePath(QStringLiteral("System"))).entryList({"msgtemp.txt*"}, QDir::Files),
              QStringList{QStringLiteral("msgtemp.txt")});

    form.gpgOperations().ReturnOrigionalMsg1Click();
    EXPECT_EQ(form.Memo1->toPlainText(), QStringLiteral("the earlier plain text"));
    EXPECT_FALSE(QFile::exists(copy));
}

} // namespace
} // namespace vl
