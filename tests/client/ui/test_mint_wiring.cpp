/*
 * Runs minting, signing, verifying, encrypting and decrypting from the main window, with gpg
 * working on test keys and recording programs in place of Mixmaster and its mail sender. The
 * fixture writes the settings, header templates and timelog into the program folder before it
 * creates the window. Tests queue the box answers in the order the boxes will ask, press a button
 * and compare texts, files and boxes once the click returns. Since an operation runs within its
 * click, timers and BusyProbe watch it from inside. What mix received is read back from a record
 * file.
 */
#include "busy_probe.h"
#include "credential_store.h"
#include "gpg_test_home.h"
#include "local_msgbox.h"
#include "mixmaster/mint_folder.h"
#include "mixmaster/minting.h"
#include "mixmaster/mixmaster.h"
#include "modal_msgbox.h"
#include "msgbox_kinds.h"
#include "nym_server_key.h"
#include "pause.h"
#include "qt_printers.h"
#include "recording_runner.h"
#include "silent_abort.h"
#include "startup/program_folder.h"
#include "test_paths.h"
#include "ui/gpg_startup.h"
#include "ui/main_window.h"
#include "ui/mint_wiring.h"
#include "ui/passphrase_panel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <string_view>
#include <vector>

namespace vl {
namespace {

using test::GpgTestHome;
using test::GpgTestKeys;
using test::kUserPassphrase;
using test::NymServer;
using test::RecordingRunner;

// An echo from the mail server, without the network.
class AnsweringEcho final : public IcmpEcho
{
public:
    EchoResult echo(const QString& host, int) override
    {
        hosts.append(host);
        return {EchoReplyKind::Reply, QStringLiteral("127.0.0.1"), 1, {}};
    }
    QStringList hosts;
};

// The main window in a program folder with the test keys, the nym server's key as the trusted
// key, the stand-ins of Mixmaster and its mail sender, and both boxes answered by their hooks.
class MintWindow : public ::testing::Test, public test::NymClientFolder
{
protected:
    void SetUp() override
    {
        // prepare() returns the reason why the test cannot run here, or an empty text if it can.
        // TearDown() runs after a skip too.
        if (const QString unavailable = prepare(); !unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
        // Pauses return immediately, so a test does not spend their time. Tests that care about
        // pauses install their own function over this one.
        previousPause = setPauseFunction([](int) {});
        test::writeAll(sendmailIniPath(), "smtp_server=mail.nym.test\r\nsmtp_port=25\r\n");
        // Today's date makes the statistics count as current. With an old date the mint first asks
        // whether to update them.
        test::writeAll(P + QStringLiteral("Mixmaster/timelog.txt"),
                       QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy")).toLatin1() +
                           " 0810\r\n");
        test::writeAll(P + QStringLiteral("param.txt"),
                       "gnupghome=./GnuPG\r\nsavesent=1\r\nmailverify=1\r\n");
        test::writeAll(
            P + QStringLiteral("vesperline.ini"),
            "[Form1]\r\nUsersPublicKeys_Text=Vesper User\r\nUserDefGpgPaths_Checked=True\r\n");
        // These headers are complete, so the header step needs no typing from the user.
        test::writeAll(P + QStringLiteral("System/MintHeaders.txt"),
                       "From: mynym@nym.test\r\nTo: friend@example.net\r\nSubject: hello\r\n");
        // The first line starts with a semicolon and does not reach the mail, which begins with
        // the "To:" line.
        test::writeAll(P + QStringLiteral("System/SendHeaders.txt"),
                       "; to the nym server\r\nTo: send@nym.test\r\nChain: alpha,beta\r\n"
                       "Subject: via the nym\r\n");
        // Tells the recording programs where to write. Child processes inherit the environment, so
        // it has to be set before an operation starts them.
        qputenv("VL_STANDIN_RECORD", QFile::encodeName(record()));

        form = std::make_unique<TForm1>(&store);
        form->setMessageBoxes({&box, &local});
        form->clientState().ActivatedOnce = true;
        // The keys are loaded before the window is shown; if that fails the test ends here, as
        // every operation below needs them.
        ASSERT_TRUE(AcquireGpgKeys(*form, form->windowCalls()));
        form->mint().setIcmpEcho(&echo);
        form->show();
    }
    void TearDown() override
    {
        // The window holds the addresses of the store, the boxes and the echo, so it is destroyed
        // first.
        form.reset();
        qunsetenv("VL_STANDIN_RECORD");
        // One test requests the end of the program. The request outlives its window and would
        // otherwise reach the next test.
        clearTerminationRequest();
        // Still empty when SetUp() skipped before installing its own function.
        if (previousPause)
            setPauseFunction(previousPause);
    }

    QString record() const { return P + QStringLiteral("standins.txt"); }
    // What mix read from mailout.txt.
    QByteArray mailed() const
    {
        // Cuts the text between the two marks out of the record. The opening mark is 11 characters
        // long with its newline, so for "mix input:\nabc\nmix end\n" the end mark is found at 14
        // and 14 - 0 - 11 = 3 characters remain, "abc". Without an opening mark the result is
        // empty, which means mix did not run.
        const QByteArray all = test::readAll(record());
        const qsizetype start = all.indexOf("mix input:\n");
        if (start < 0)
            return {};
        return all.mid(start + 11, all.indexOf("\nmix end\n", start) - start - 11);
    }
    // The messages in the order they were asked, so that one comparison checks the texts, their
    // number and their sequence.
    QStringList modalMessages() const
    {
        QStringList messages;
        for (const AskedBox& asked : box.answeredBoxes())
            messages.append(asked.message);
        return messages;
    }

    MemoryCredentialStore store;
    TMsgBxDlg1 box;
    TLocalMsgBxDlg1 local;
    AnsweringEcho echo;
    std::unique_ptr<TForm1> form;
    PauseFunction previousPause;
};

TEST_F(MintWindow, AMintedMessageReachesTheMailSenderForTheNymServerSignedByTheUser)
{
    // Created before the click so that it can note the command lines of the child programs for the
    // passphrase check at the end.
    RecordingRunner runner;
    form->Memo1->setPlainText(QStringLiteral("Dear friend,\nsecret words."));
    // The two boxes have separate queues. The order within each must match the order in which that
    // box asks, while the order between them does not matter here.
    local.setNextAnswer(true);           // the header step: the template's headers are complete
    box.setNextAnswer(MsgBxAnswerFirst); // mint it
    // The second argument is the text typed into the box.
    box.setNextAnswer(MsgBxAnswerFirst, QLatin1String(kUserPassphrase));
    box.setNextAnswer(MsgBxAnswerFirst); // send it
    local.setNextAnswer(true);           // the remailer headers are fine
    QStringList disabledDuringMint;
    QTimer watch;
    // Fires whenever the event loop turns during the mint. A single entry proves that the button
    // was disabled while the operation was running.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!form->MintButton->isEnabled())
            disabledDuringMint.append(QStringLiteral("mint"));
    });
    watch.start(0);
    form->MintButton->click();
    watch.stop();

    EXPECT_EQ(
        modalMessages(),
        (QStringList{"Do you want to Mint the contents of the window to send through your "
                     "nym?",
                     "Enter Passphrase:", "C>Do you want to send the message with Mixmaster?"}));
    // One for the message headers and one for the remailer headers.
    EXPECT_EQ(local.answeredBoxes().size(), 2);
    EXPECT_FALSE(disabledDuringMint.isEmpty()) << "the buttons stayed usable during the mint";
    EXPECT_TRUE(form->MintButton->isEnabled());

    // As composed: the remailer headers, an empty line, the armoured message, the empty trailer.
    const QByteArray mail = mailed();
    ASSERT_TRUE(mail.startsWith("To: send@nym.test\r\nChain: alpha,beta\r\nSubject: via the "
                                "nym\r\n\r\n-----BEGIN PGP MESSAGE-----\r\n"))
        << mail.toStdString();
    EXPECT_TRUE(mail.endsWith("-----END PGP MESSAGE-----\r\n\r\n")) << mail.toStdString();
    const qsizetype armour = mail.indexOf("-----BEGIN PGP MESSAGE-----");
    // Opens the mail the way its receiver would, with the nym server's key, so the check covers
    // the encryption and not just the look of the armour.
    const NymServer::Opened opened = server->open(mail.mid(armour));
    // The message headers, an empty line and the body. The work area's single newlines have become
    // CRLF, and the last line has gained a line end.
    EXPECT_EQ(opened.plain, QByteArray("From: mynym@nym.test\r\nTo: friend@example.net\r\n"
                                       "Subject: hello\r\n\r\nDear friend,\r\nsecret words.\r\n"));
    EXPECT_TRUE(opened.status.contains("[GNUPG:] DECRYPTION_OKAY"));
    // VALIDSIG is followed by the fingerprint of the signing key, so this ties the signature to
    // the user's key.
    EXPECT_TRUE(opened.status.contains("[GNUPG:] VALIDSIG " + user.toLatin1()))
        << opened.status.toStdString();

    // One ping, to the server named in the mail sender's settings.
    EXPECT_EQ(echo.hosts, QStringList{QStringLiteral("mail.nym.test")});
    const QString shown = form->Memo1->toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Pinging sendmail server for availability...\n"
                                                "Response from host 127.0.0.1 in 1 millisec.")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("\nConnected.\n250 2.1.0 Ok\nDisconnecting\n")));
    EXPECT_TRUE(shown.contains(QStringLiteral("\n\nMessage sent "))) << shown.toStdString();

    // What stays: the record of the plain message and the empty log of the mail sender.
    EXPECT_TRUE(test::readAll(P + QStringLiteral("System/SentMsgs.txt"))
                    .endsWith("\r\nFrom: mynym@nym.test\r\nTo: friend@example.net\r\nSubject: "
                              "hello\r\n\r\nDear friend,\r\nsecret words.\r\n"));
    // Working files of the mint. The first would hold the unencrypted message, so none may stay
    // behind.
    for (const char* gone : {"plain.txt", "encrypt.txt.gpg", "Mixmaster/mailout.txt"})
        EXPECT_FALSE(QFile::exists(P + QLatin1String(gone))) << gone;
    EXPECT_EQ(QFileInfo(sendmailDebugLogPath()).size(), 0);

    // The passphrase went only to gpg's standard input.
    const QByteArray secret = QByteArray(kUserPassphrase);
    // Hidden and system entries are included, since QDir leaves them out unless asked and dot
    // files would escape the search.
    QDirIterator files(P, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    int scanned = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        ++scanned;
        EXPECT_FALSE(test::readAll(path).contains(secret)) << path.toStdString();
    }
    // Proves that the scan really walked the folder; with no files the loop above would pass
    // without checking anything.
    EXPECT_GT(scanned, 10);
    // For the same reason the list of command lines must not be empty before the loop over it
    // counts as evidence.
    ASSERT_FALSE(runner.commandLines.isEmpty());
    for (const QStringList& command : runner.commandLines)
        EXPECT_FALSE(command.join(QLatin1Char(' ')).contains(QLatin1String(kUserPassphrase)))
            << command.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QProcessEnvironment::systemEnvironment().toStringList().join('\n').contains(
        QLatin1String(kUserPassphrase)));
    EXPECT_FALSE(form->MaskEdit1->text().contains(QLatin1String(kUserPassphrase)));
}

// The mint closes the Params panel on its way, which used to give every button back: at every
// pause and child run, and while the header box waits, the buttons stay grey and no click, no
// emitted click and no menu item starts anything; only the work area takes the user's typing
// while the box waits.
TEST_F(MintWindow, EveryStepOfTheMintKeepsTheButtonsGreyAndStartsNothingElse)
{
    form->Memo1->setPlainText(QStringLiteral("Dear friend,\nsecret words."));
    // Only the modal box has its answers queued. The header boxes get none and therefore wait on
    // screen, which the timer below relies on.
    box.setNextAnswer(MsgBxAnswerFirst); // mint it
    box.setNextAnswer(MsgBxAnswerFirst, QLatin1String(kUserPassphrase));
    box.setNextAnswer(MsgBxAnswerFirst); // send it
    test::BusyProbe probe(*form, test::BusyProbe::Looks::Grey);
    bool typed = false;
    QTimer header; // the header box and the remailer-header box really wait
    // Serves both header boxes from within the waiting click. Each time it lets the probe try the
    // buttons, then presses OK so that the mint can go on.
    QObject::connect(&header, &QTimer::timeout, [&] {
        if (!local.isWaiting())
            return;
        probe.step(QStringLiteral("header box"));
        // The typing is done once. The flag is set only if the text arrived, so a work area that
        // refuses keys leaves it false and the test fails.
        if (!typed) {
            form->Memo1->moveCursor(QTextCursor::End);
            QTest::keyClicks(form->Memo1, QStringLiteral(" Bye"));
            typed = form->Memo1->toPlainText().endsWith(QLatin1String(" Bye"));
        }
        // Pressed through its own button, found by object name, as the user would do it.
        local.findChild<QPushButton*>(QStringLiteral("CentralMsgBxButtonOK"))->click();
    });
    header.start(5);
    form->MintButton->click();
    header.stop();

    EXPECT_TRUE(probe.faults.isEmpty()) << probe.faults.join(QLatin1Char('\n')).toStdString();
    // An empty list of faults means little if the probe never looked, so the named steps must show
    // that it was there at the header box, at gpg and at mix.
    EXPECT_TRUE(probe.steps.contains(QStringLiteral("header box")));
    EXPECT_TRUE(probe.steps.contains(QStringLiteral("gpg"))) << probe.steps.join(' ').toStdString();
    EXPECT_TRUE(probe.steps.contains(QStringLiteral("mix"))) << probe.steps.join(' ').toStdString();
    EXPECT_TRUE(typed) << "the work area took no typing while the header box waited";
    EXPECT_TRUE(QFile::exists(record())) << "mix did not run";
    // The hold on the buttons must be released completely; a leftover one would keep the window
    // locked after the mint.
    EXPECT_FALSE(form->lifecycle().buttons().busy());
    EXPECT_TRUE(form->MintButton->isEnabled());
    EXPECT_TRUE(form->GetHeadersButton->isEnabled());
}

// A second "Sign" while the first one's gpg runs used to start a nested run: now every step of
// the signing keeps the buttons grey and holds every click, and the text is signed once.
TEST_F(MintWindow, EveryStepOfTheClearSigningHoldsEveryOtherClick)
{
    form->Memo1->setPlainText(QStringLiteral("to be signed"));
    box.setNextAnswer(MsgBxAnswerFirst, QLatin1String(kUserPassphrase));
    test::BusyProbe probe(*form, test::BusyProbe::Looks::Grey);
    form->Sign1->click();

    EXPECT_TRUE(probe.faults.isEmpty()) << probe.faults.join(QLatin1Char('\n')).toStdString();
    // A nested signing would show up as a second gpg step.
    EXPECT_EQ(probe.steps.count(QStringLiteral("gpg")), 1) << probe.steps.join(' ').toStdString();
    // Signing a text that is already signed would wrap it again and leave two BEGIN lines.
    EXPECT_EQ(form->Memo1->toPlainText().count(QLatin1String("-----BEGIN PGP SIGNED MESSAGE-----")),
              1)
        << form->Memo1->toPlainText().toStdString();
    EXPECT_EQ(box.answeredBoxes().size(), 1) << "a box more than the passphrase prompt";
    EXPECT_FALSE(form->lifecycle().buttons().busy());
}

// Verify, encrypt-to and symmetric keep the buttons grey through their boxes and their gpg run,
// hold every other click, and each runs gpg once.
TEST_F(MintWindow, EveryStepOfVerifyEncryptToAndSymmetricHoldsEveryOtherClick)
{
    // One operation with the way to start it and what it is expected to ask and to leave behind.
    struct Case
    {
        const char* what;
        std::function<void()> start;
        bool symmetric;     // asks the passphrase after its question
        const char* result; // what the work area holds after the run
    };
    form->Memo1->setPlainText(QStringLiteral("signed text"));
    // Signs first, so that the verify case finds a real signed message in the work area.
    box.setNextAnswer(MsgBxAnswerFirst, QLatin1String(kUserPassphrase));
    form->Sign1->click();
    ASSERT_TRUE(form->Memo1->toPlainText().startsWith(QLatin1String("-----BEGIN PGP SIGNED")));
    // encryptToClick() is called directly below, so the recipient is set here beforehand.
    form->clientState().EncryptRecipient = user;
    const std::vector<Case> cases{
        {"verify", [&] { form->Verify1->click(); }, false, "signed text"},
        {"encrypt to", [&] { form->windowCalls().encryptToClick(); }, false,
         "-----BEGIN PGP MESSAGE-----"},
        {"symmetric", [&] { form->Symmetric1->click(); }, true, "-----BEGIN PGP MESSAGE-----"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The verify case needs the signed message left by the signing above; the others start
        // from plain text. The string_view compares the characters, whereas comparing two const
        // char pointers would compare addresses.
        if (std::string_view(c.what) != "verify")
            form->Memo1->setPlainText(QStringLiteral("plain words"));
        box.setNextAnswer(MsgBxAnswerFirst); // the question, or the verdict's notice
        if (c.symmetric)
            box.setNextAnswer(MsgBxAnswerFirst, QStringLiteral("a symmetric passphrase"));
        // The box keeps its list over the whole test, so each case counts from the length before
        // it started.
        const qsizetype asked = box.answeredBoxes().size();
        // A new probe for each case, so its list of steps starts empty and the count of one gpg
        // run applies to that case alone.
        test::BusyProbe probe(*form, test::BusyProbe::Looks::Grey);
        c.start();
        EXPECT_TRUE(probe.faults.isEmpty()) << probe.faults.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(probe.steps.count(QStringLiteral("gpg")), 1)
            << probe.steps.join(' ').toStdString();
        // Two boxes for the symmetric case, the question and the passphrase, and one for the
        // others.
        EXPECT_EQ(box.answeredBoxes().size() - asked, c.symmetric ? 2 : 1);
        EXPECT_TRUE(form->Memo1->toPlainText().contains(QLatin1String(c.result)))
            << form->Memo1->toPlainText().toStdString();
        EXPECT_FALSE(form->lifecycle().buttons().busy());
    }
}

// The decryption's refused passphrase shows its notice for a pause and asks again; during the
// pause a click on "Download Messages" used to start a download that emptied the work area.
TEST_F(MintWindow, EveryStepOfTheDecryptionKeepsTheButtonsGreyThroughTheRefusedPassphrase)
{
    const QString plain = P + QStringLiteral("to-encrypt.txt");
    test::writeAll(plain, "for the user only\n");
    // Encrypted directly with gpg, outside the window. The "always" trust model keeps gpg from
    // refusing a key whose trust is not set.
    const QByteArray armoured = test::runTestGpg(
        home.home(), {QStringLiteral("--armor"), QStringLiteral("--trust-model"),
                      QStringLiteral("always"), QStringLiteral("--output"), QStringLiteral("-"),
                      QStringLiteral("--encrypt"), QStringLiteral("-r"), user, plain});
    // Once the file is gone, the text found later can come only from the decryption.
    QFile::remove(plain);
    ASSERT_TRUE(armoured.startsWith("-----BEGIN PGP MESSAGE-----")) << armoured.toStdString();
    form->Memo1->setPlainText(QString::fromLatin1(armoured));
    // The queue gives the wrong passphrase to the first prompt and the right one to the prompt
    // that follows the notice.
    box.setNextAnswer(MsgBxAnswerFirst, QStringLiteral("wrong passphrase"));
    box.setNextAnswer(MsgBxAnswerFirst, QLatin1String(kUserPassphrase));
    test::BusyProbe probe(*form, test::BusyProbe::Looks::Grey);
    form->DecryptButton->click();

    EXPECT_TRUE(probe.faults.isEmpty()) << probe.faults.join(QLatin1Char('\n')).toStdString();
    // The step is named after the pause's length; this one shows the notice about the refused
    // passphrase.
    EXPECT_TRUE(probe.steps.contains(QStringLiteral("pause 2000")))
        << probe.steps.join(' ').toStdString();
    // At least one run for each of the two passphrases.
    EXPECT_GE(probe.steps.count(QStringLiteral("gpg")), 2) << probe.steps.join(' ').toStdString();
    EXPECT_TRUE(form->Memo1->toPlainText().contains(QLatin1String("for the user only")))
        << form->Memo1->toPlainText().toStdString() << modalMessages().join('|').toStdString()
        << probe.steps.join(' ').toStdString();
    EXPECT_TRUE(form->DecryptButton->isEnabled());
}

TEST_F(MintWindow, AProgramEndDuringTheHeaderCheckLeavesNoSigningFileOrSenderLog)
{
    form->Memo1->setPlainText(QStringLiteral("Dear friend,\nsecret words."));
    // The log starts with an earlier entry, so an empty log at the end shows that it was cleared
    // and not simply unused.
    test::writeAll(sendmailDebugLogPath(), "26/12/20 10:00:00 ** Connected. earlier\r\n");
    // One answer for the message headers and none for the remailer headers, so the second header
    // box stays open and gives the timer its moment.
    local.setNextAnswer(true);
    box.setNextAnswer(MsgBxAnswerFirst);
    box.setNextAnswer(MsgBxAnswerFirst, QLatin1String(kUserPassphrase));
    box.setNextAnswer(MsgBxAnswerFirst);
    // The remailer headers' box really waits; the program is told to end meanwhile.
    bool signedWhileWaiting = false;
    QTimer end;
    QObject::connect(&end, &QTimer::timeout, [&] {
        if (!local.isWaiting())
            return;
        // Noted before the request: the work area already shows the encrypted message, so the end
        // comes after the signing and before the sending.
        signedWhileWaiting =
            form->Memo1->toPlainText().contains(QLatin1String("-----BEGIN PGP MESSAGE-----"));
        requestTermination();
    });
    end.start(10);
    form->MintButton->click();
    end.stop();

    EXPECT_TRUE(signedWhileWaiting);
    EXPECT_FALSE(QFile::exists(P + QStringLiteral("plain.txt")));
    EXPECT_FALSE(QFile::exists(P + QStringLiteral("encrypt.txt.gpg")));
    EXPECT_EQ(QFileInfo(sendmailDebugLogPath()).size(), 0);
    // The record is written when mix runs, so its absence shows that the message was not sent.
    EXPECT_FALSE(QFile::exists(record())) << "mix ran";
}

// As a user goes: the start-up's prompt, then a click on a grid row before each operation (which
// fills the hidden passphrase field from the session passphrase and empties it again at the next
// click), then the operation's button.
TEST_F(MintWindow, OneSessionPromptServesEveryDecryptionSigningAndMintUntilTheKeyChanges)
{
    QList<bool> invalidShownAtPause;
    // Adds an entry at every pause, true if the panel about a refused passphrase was visible.
    // TearDown() still restores the original function, because previousPause is not overwritten
    // here.
    setPauseFunction([&](int) { invalidShownAtPause.append(form->InvalidPph->isVisible()); });
    // A box that really waits is one no step expected: it is counted and cancelled.
    int unexpectedBoxes = 0;
    QTimer watchdog;
    // An unexpected prompt would wait forever inside a click. Cancelling it lets the click return,
    // so the test fails on the count instead of hanging.
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (box.isVisible()) {
            ++unexpectedBoxes;
            box.reject();
        }
    });
    watchdog.start(50);
    // The point lies near the top left of the viewport, within the first row; the tests need the
    // click as such and no particular message.
    const auto clickGridRow = [&] {
        QTest::mouseClick(form->StringGrid1->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
    };
    const QString secret = QStringLiteral("From: a\nDate: b\nSubject: c\nTo: d\n\nsecret words");
    const QString message = QString::fromLatin1(
        test::gpgWithInput(home.home(),
                           {QStringLiteral("--always-trust"), QStringLiteral("--armor"),
                            QStringLiteral("--recipient"), user, QStringLiteral("--encrypt")},
                           secret.toUtf8()));
    ASSERT_TRUE(message.startsWith(QLatin1String("-----BEGIN PGP MESSAGE-----")));

    form->KeepPasswordSession1->setChecked(true);
    // The one passphrase queued before the key changes. Every operation up to that point has to
    // manage with what this prompt stored.
    box.setNextAnswer(MsgBxAnswerFirst, QLatin1String(kUserPassphrase));
    EXPECT_TRUE(form->passphraseControls().AskSessionPassphrase());
    ASSERT_EQ(modalMessages(),
              QStringList{QStringLiteral("Session passphrase for key 'Vesper User':")});
    ASSERT_TRUE(form->KeepPasswordSession1->isChecked());

    // Three rounds, because a field emptied by the click before could let the first decryption
    // through and fail a later one.
    for (int i = 1; i <= 3; ++i) {
        clickGridRow();
        form->Memo1->setPlainText(message);
        form->DecryptButton->click();
        EXPECT_EQ(form->Memo1->toPlainText(), secret) << "decryption " << i;
    }
    clickGridRow();
    form->Memo1->setPlainText(QStringLiteral("to be signed"));
    form->Sign1->click();
    EXPECT_TRUE(
        form->Memo1->toPlainText().startsWith(QLatin1String("-----BEGIN PGP SIGNED MESSAGE-----")))
        << form->Memo1->toPlainText().toStdString();
    clickGridRow();
    form->Memo1->setPlainText(QStringLiteral("Dear friend,\nsecret words."));
    local.setNextAnswer(true);           // the template's headers
    // Two modal answers where the other mint tests queue three: the passphrase prompt between the
    // questions must not appear.
    box.setNextAnswer(MsgBxAnswerFirst); // mint it
    box.setNextAnswer(MsgBxAnswerFirst); // send it
    local.setNextAnswer(true);           // the remailer headers
    form->MintButton->click();
    EXPECT_EQ(server->open(mailed().mid(mailed().indexOf("-----BEGIN PGP MESSAGE-----"))).plain,
              QByteArray("From: mynym@nym.test\r\nTo: friend@example.net\r\nSubject: hello\r\n\r\n"
                         "Dear friend,\r\nsecret words.\r\n"));
    EXPECT_EQ(modalMessages(),
              (QStringList{"Session passphrase for key 'Vesper User':",
                           "Do you want to Mint the contents of the window to send through your "
                           "nym?",
                           "C>Do you want to send the message with Mixmaster?"}));
    // Every pause adds an entry, so an empty list means there was no pause at all and hence no
    // notice of a refused passphrase.
    EXPECT_TRUE(invalidShownAtPause.isEmpty());
    EXPECT_EQ(unexpectedBoxes, 0);
    EXPECT_EQ(form->clientState().SessionPassphrase, QLatin1String(kUserPassphrase));

    // The key's passphrase is changed elsewhere: the held one is refused once, with the panel,
    // and the typed one signs.
    const QByteArray changed = "a changed one 8";
    // Changes the passphrase outside the window. With loopback and command-fd 0, gpg reads from
    // standard input, first the old passphrase and then the new one.
    test::gpgWithInput(home.home(),
                       {QStringLiteral("--pinentry-mode"), QStringLiteral("loopback"),
                        QStringLiteral("--command-fd"), QStringLiteral("0"),
                        QStringLiteral("--passwd"), user},
                       QByteArray(kUserPassphrase) + '\n' + changed + '\n');
    // Reloading makes gpg-agent forget its cached passphrases; otherwise it could go on using the
    // old one and hide the change.
    QProcess::execute(QStringLiteral("gpgconf"),
                      {QStringLiteral("--homedir"), home.home(), QStringLiteral("--reload"),
                       QStringLiteral("gpg-agent")});
    clickGridRow();
    form->Memo1->setPlainText(QStringLiteral("signed once more"));
    box.setNextAnswer(MsgBxAnswerFirst, QString::fromLatin1(changed));
    form->Sign1->click();
    // Skips the three messages already compared above, which leaves the single new prompt.
    EXPECT_EQ(modalMessages().mid(3), QStringList{QStringLiteral("Enter Passphrase:")});
    // Exactly one pause, with the panel visible: the held passphrase was tried once and refused,
    // and the typed one was accepted.
    EXPECT_EQ(invalidShownAtPause, QList<bool>{true});
    EXPECT_TRUE(
        form->Memo1->toPlainText().startsWith(QLatin1String("-----BEGIN PGP SIGNED MESSAGE-----")))
        << form->Memo1->toPlainText().toStdString();
    EXPECT_EQ(unexpectedBoxes, 0);
}

TEST_F(MintWindow, AnOfflineStartOnlySaysSo)
{
    // Set by hand in place of a start without a connection; the mint must stop before it asks
    // anything or touches the work area.
    form->clientState().OfflineStart = true;
    form->Memo1->setPlainText(QStringLiteral("text"));
    form->MintButton->click();
    EXPECT_TRUE(form->ProgressPanel->isVisible());
    EXPECT_EQ(form->ProgressPanel->text(), QStringLiteral("No connection - Restart"));
    EXPECT_TRUE(box.answeredBoxes().isEmpty());
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("text"));
    EXPECT_TRUE(form->MintButton->isEnabled());
}

// The processes whose program file is `program` and whose working folder is `folder`.
QList<pid_t> processesOf(const QString& program, const QString& folder)
{
    QList<pid_t> found;
    // The links in /proc lead to the resolved paths, so both arguments are resolved before
    // comparing. Both must exist, because canonicalFilePath() gives an empty text for a path that
    // does not.
    const QString exe = QFileInfo(program).canonicalFilePath();
    const QString cwd = QFileInfo(folder).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        // /proc also holds folders that are not processes; only those with a purely numeric name
        // are.
        if (!number)
            continue;
        const QString base = QStringLiteral("/proc/") + entry;
        // Program and working folder must both match, so a copy of the same program started
        // elsewhere is not taken for this one.
        if (QFileInfo(base + QStringLiteral("/exe")).symLinkTarget() == exe &&
            QFileInfo(base + QStringLiteral("/cwd")).symLinkTarget() == cwd)
            found.append(pid);
    }
    return found;
}

TEST_F(MintWindow, OutdatedStatisticsStartTheFetcherInItsFolderWithoutWaitingForIt)
{
    // The macro is a string literal, joined with the rest of the path at compile time.
    const QString pingrove = QStringLiteral(VL_PROGRAM_FOLDER "/Mixmaster/pingrove");
    if (!QFileInfo(pingrove).isExecutable())
        GTEST_SKIP() << "pingrove is not built";
    // A link and not a copy, so the running process still shows the original file as its program.
    // That is why the search below passes the original path together with the test's own Mixmaster
    // folder.
    ASSERT_TRUE(QFile::link(pingrove, P + QStringLiteral("Mixmaster/pingrove")));
    // Replaces today's date from SetUp() with one long past, which makes the mint offer the
    // update.
    test::writeAll(P + QStringLiteral("Mixmaster/timelog.txt"), "01/02/2020 0810\r\n");
    form->Memo1->setPlainText(QStringLiteral("text"));
    box.setNextAnswer(MsgBxAnswerFirst); // Update
    form->MintButton->click();

    ASSERT_EQ(box.answeredBoxes().size(), 1);
    EXPECT_EQ(box.answeredBoxes().first().firstCaption, QStringLiteral("Update"));
    EXPECT_EQ(box.answeredBoxes().first().secondCaption, QStringLiteral("Cancel"));
    // The mint has returned; the fetcher runs on in the Mixmaster folder.
    QList<pid_t> running;
    // The process may need a moment to appear under its own program file, so up to 500 looks 10 ms
    // apart are made, about five seconds in all.
    for (int tries = 0; tries < 500 && running.isEmpty(); ++tries) {
        running = processesOf(pingrove, P + QStringLiteral("Mixmaster"));
        if (running.isEmpty())
            QThread::msleep(10);
    }
    EXPECT_EQ(running.size(), 1);
    // Nobody waits for the fetcher, so it would outlive the test and go on working in a folder
    // that is about to go.
    for (pid_t pid : running)
        ::kill(pid, SIGKILL);
    // Choosing the update ends this mint without sending; the text stays in the work area for the
    // next attempt.
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("text"));
    EXPECT_TRUE(form->MintButton->isEnabled());
}

} // namespace
} // namespace vl
