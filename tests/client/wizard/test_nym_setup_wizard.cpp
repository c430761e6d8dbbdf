// The nym set-up against real gpg in a throwaway program folder, with the Mixmaster stand-ins and,
// for the whole run, the real pingrove refreshing from an HTTP server on 127.0.0.1.
#include "folder_web_server.h"
#include "gpg/gpg_keys.h"
#include "nym_setup_fixture.h"
#include "process/scrub.h"
#include "recording_runner.h"
#include "termination.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <deque>
#include <gtest/gtest.h>

namespace vl {
namespace {

using test::readAll;
using test::writeAll;

// Unusual enough that finding these bytes in a file means the passphrase was written there.
constexpr char kPassphrase[] = "wizard passphrase 42";
constexpr char kHSub[] = "a bird ate my cat";

// One scripted reply to a box: the button it is closed with, and the text typed if the box asks
// for one.
struct Answer
{
    BoxAnswer button;
    QString text;
};

// The window as the set-up sees it: boxes answered from a script and recorded.
class ScriptedHost final : public NymWizardHost
{
public:
    // Each box is recorded as its kind, a "+" if the typed text is shown, and the message. "21+
    // Try to chose" is thus a box of kind 21 with visible entry, while the passphrase question is
    // recorded as "21 " without the plus.
    BoxAnswer box(int kind, const QString& message, const QString& first, const QString& second,
                  bool showTyped, QString* entered) override
    {
        boxes.append(QStringLiteral("%1%2 %3").arg(kind).arg(showTyped ? "+" : "").arg(message));
        // Runs after the box is recorded but before its answer is taken, so it acts as something
        // that happens while the box is still open.
        if (onBox)
            onBox(message);
        // Only this method adds captions, so their index follows the answers. The list of boxes
        // also holds the non-modal ones and can run ahead.
        captions.append(first + QLatin1Char('|') + second);
        // A box beyond the script is a failure, and Closed is given as the answer, so nothing is
        // read from an empty queue.
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected box: " << message.toStdString();
            return BoxAnswer::Closed;
        }
        const Answer answer = answers.front();
        answers.pop_front();
        // Boxes without an entry field may pass null here.
        if (entered)
            *entered = answer.text;
        return answer.button;
    }
    void nonModalBox(const QString& message) override
    {
        boxes.append(QStringLiteral("nonmodal ") + message);
        // Kept at this moment because the work area is locked again later, and the final value
        // alone would not show that it had been open.
        editableWhileWaiting = editable;
    }
    QString workAreaText() const override { return workArea; }
    void setWorkAreaText(const QString& text) override { workArea = text; }
    void setWorkAreaEditable(bool on) override { editable = on; }
    void showStatus(const QString& caption) override { statuses.append(caption); }
    void hideStatus() override { statuses.append(QStringLiteral("hidden")); }
    void repaint() override {}
    void setStartupFailed() override { startupFailed = true; }
    // The names stay empty unless the set-up calls this, which is how the tests tell a finished
    // set-up from a failed one.
    void acceptNym(const QString& name, const QString& hSub) override
    {
        acceptedName = name;
        acceptedHSub = hSub;
    }

    // Taken from the front, one for each modal box. Answers left over after a run mean that it
    // ended earlier than the script expected.
    std::deque<Answer> answers;
    std::function<void(const QString& message)> onBox; // what happens while a box is shown
    QStringList boxes;
    QStringList captions;
    QStringList statuses;
    // Starts with some text, so a test can show that a set-up that failed early did not touch it.
    QString workArea = QStringLiteral("what the user had typed");
    bool editable = false;
    bool editableWhileWaiting = false;
    bool startupFailed = false;
    QString acceptedName;
    QString acceptedHSub;
};

class NymSetup : public test::NymSetupFolder
{
protected:
    // The answers of a run through to the send.
    void answerEveryBox(const QString& name = QStringLiteral("Bob.Smith"))
    {
        const BoxAnswer ok = BoxAnswer::First;
        // Ten answers in the order of the boxes. Tests that stop earlier shorten this list by
        // count, so a box added or removed here means changing their resize() calls and the
        // caption index 8 as well.
        host.answers = {
            {ok, {}}, {ok, name}, {ok, QLatin1String(kHSub)}, {ok, QLatin1String(kPassphrase)},
            {ok, {}}, {ok, {}}, // exporting
            {ok, {}},           // package
            {ok, {}},           // statistics
            {ok, {}},           // send
            {ok, {}}};          // the last notice
    }

    QByteArray listing(const QStringList& what) const
    {
        // Asks gpg about the test's own home, in the colon format meant for programs to read.
        return test::runTestGpg(folder.home.home(),
                                QStringList{QStringLiteral("--with-colons")} + what);
    }

    // The first listed key under the name, with its colon record.
    QList<ListedKey> keysNamed(const QString& name) const
    {
        // Gathers every key whose name matches, so a caller can check for none as well as for
        // exactly one.
        QList<ListedKey> named;
        for (const ListedKey& key : parseKeyListing(QString::fromUtf8(
                 listing({QStringLiteral("--fixed-list-mode"), QStringLiteral("--with-secret"),
                          QStringLiteral("--list-keys")}))))
            if (key.name == name)
                named.append(key);
        return named;
    }

    // Every file below P (and the stand-ins' record) that holds the bytes.
    QStringList filesHolding(const QByteArray& secret) const
    {
        QStringList holders;
        // Hidden and system files are included, so a file with a leading dot is searched too.
        QDirIterator it(p, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Links are passed over: gpg, for one, is a link in this folder, and what it points to
            // is not something the set-up wrote.
            if (!QFileInfo(path).isSymLink() && readAll(path).contains(secret))
                holders.append(path);
        }
        if (readAll(record).contains(secret))
            holders.append(record);
        return holders;
    }

    ScriptedHost host;
};

TEST_F(NymSetup, ACancelAtAnyQuestionEndsTheSetUpWithNothingWritten)
{
    const BoxAnswer ok = BoxAnswer::First;
    const BoxAnswer no = BoxAnswer::Second;
    const BoxAnswer closed = BoxAnswer::Closed;
    const QString name = QStringLiteral("Bob.Smith");
    const QString hSub = QLatin1String(kHSub);
    const QString pass = QLatin1String(kPassphrase);
    // Each of the first five scripts gets one box further before giving up, by the second button
    // or by closing the box. The last one enters a name that is too short and then cancels at the
    // Retry box.
    const QList<std::deque<Answer>> scripts = {
        {{no, {}}},
        {{ok, {}}, {closed, {}}},
        {{ok, {}}, {ok, name}, {no, hSub}},
        {{ok, {}}, {ok, name}, {ok, hSub}, {no, pass}},
        {{ok, {}}, {ok, name}, {ok, hSub}, {ok, pass}, {closed, {}}},
        {{ok, {}}, {ok, QStringLiteral("ab")}, {no, {}}},
    };
    const QByteArray mintHeaders = readAll(p + "System/MintHeaders.txt");
    for (const auto& script : scripts) {
        // A new host for each script, so that no answer or flag carries over. The folder is
        // shared, which lets the checks after the loop cover all the runs together.
        ScriptedHost one;
        one.answers = script;
        NymSetupWizard(one, settings).run();
        EXPECT_TRUE(one.startupFailed) << one.boxes.join('\n').toStdString();
        // Nothing left over proves that the run came as far as its script; a run that went further
        // would have failed in box().
        EXPECT_TRUE(one.answers.empty()) << one.boxes.join('\n').toStdString();
    }
    EXPECT_TRUE(keysNamed(name).isEmpty());
    EXPECT_EQ(readAll(p + "System/MintHeaders.txt"), mintHeaders);
    EXPECT_FALSE(QFile::exists(p + "GnuPG/hSub.txt"));
    EXPECT_FALSE(QFile::exists(p + "GnuPG/pubkey.asc"));
}

TEST_F(NymSetup, RefusedEntriesAskAgainWhereTheDesignSays)
{
    const BoxAnswer ok = BoxAnswer::First;
    // A bad hSub leads back to the name, so the name is given again after it, whereas a bad
    // passphrase asks for the passphrase alone.
    host.answers = {{ok, {}},
                    {ok, QStringLiteral("9lives")},             // refused
                    {ok, {}},                                   // Retry
                    {ok, QStringLiteral("bob")},                //
                    {ok, QString(65, QLatin1Char('x'))},        // refused
                    {ok, {}},                                   // Retry: the name again
                    {ok, QStringLiteral("bob")},                //
                    {ok, QLatin1String(kHSub)},                 //
                    {ok, QStringLiteral("short")},              // refused
                    {ok, {}},                                   // Retry: the passphrase only
                    {ok, QStringLiteral(" padded phrase 42 ")}, // refused: gpg would trim it
                    {ok, {}},                                   // Retry
                    {ok, QLatin1String(kPassphrase)},           //
                    {BoxAnswer::Second, {}}};                   // Cancel before the keys
    NymSetupWizard(host, settings).run();
    // Only the start of each box is compared, so the rest of a wording can change without breaking
    // the order checked here.
    const QStringList expected = {"2 This routine",
                                  "21+ Try to chose",
                                  "2 C>Key name cannot",
                                  "21+ Try to chose",
                                  "21+ Next choose an hsub",
                                  "2 C*hSub string length",
                                  "21+ Try to chose",
                                  "21+ Next choose an hsub",
                                  "21 Next type a passphrase",
                                  "2 C*Passphrase string",
                                  "21 Next type a passphrase",
                                  "2 C*Passphrase cannot begin or end with a blank.",
                                  "21 Next type a passphrase",
                                  "2 You are now going"};
    // Must be fatal, because the loop below indexes both lists by the same count.
    ASSERT_EQ(host.boxes.size(), expected.size()) << host.boxes.join('\n').toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(host.boxes.at(i).startsWith(expected.at(i))) << host.boxes.at(i).toStdString();
    // Index 2 is the refusal of "9lives" and 11 that of the padded passphrase. No non-modal box
    // appears in this run, so captions and boxes share their indexes.
    EXPECT_EQ(host.captions.at(2), QStringLiteral("Retry|Cancel"));
    EXPECT_EQ(host.captions.at(11), QStringLiteral("Retry|Cancel"));
    EXPECT_TRUE(host.boxes.at(1).contains(QStringLiteral(
        "(do not append @nym.example). Your hsub email address\rwill be "
        "'chosen-name@nym.example'. If the\rname is already taken, nym.example will NOT")));
    EXPECT_TRUE(host.startupFailed);
}

TEST_F(NymSetup, AFailedSendRemovesExactlyTheNewKeyPair)
{
    // Taken before the run, so the comparison afterwards covers the keys that were there already
    // and not just the new one.
    const QByteArray before = listing({QStringLiteral("--list-secret-keys")});
    // Set before the run because child processes inherit the environment as it is when they start.
    // The run then reaches the send and ends in the error notice.
    qputenv("VL_MIX_MODE", "error-exit0");
    answerEveryBox();
    // The number of boxes stays at ten; just the last one differs.
    host.answers.back() = {BoxAnswer::First, {}}; // the error notice in place of the last one
    NymSetupWizard(host, settings).run();

    EXPECT_TRUE(host.startupFailed);
    EXPECT_TRUE(host.acceptedName.isEmpty());
    EXPECT_TRUE(host.boxes.last().startsWith(
        QStringLiteral("1 Error found trying to send keys with mix!  See if you can interpret")));
    // The message that was not sent stays in the work area, with the error line added at its end.
    EXPECT_TRUE(host.workArea.startsWith(QStringLiteral("To: config@nym.example\r\n")))
        << host.workArea.toStdString();
    EXPECT_TRUE(
        host.workArea.endsWith(QStringLiteral("Error - message not sent 3/4/2026 05:06:07")))
        << host.workArea.toStdString();

    EXPECT_TRUE(keysNamed(QStringLiteral("Bob.Smith")).isEmpty());
    EXPECT_EQ(listing({QStringLiteral("--list-secret-keys")}), before) << "another key was lost";
    // gpg keeps the secret part of each key and subkey as a file of its own in this folder.
    // Counting them against the template home shows a left-over subkey file that the listing would
    // not.
    EXPECT_EQ(QDir(folder.home.home() + "/private-keys-v1.d").entryList(QDir::Files).size(),
              QDir(test::GpgTestKeys::get()->templateHome() + "/private-keys-v1.d")
                  .entryList(QDir::Files)
                  .size());
    for (const char* gone : {"GnuPG/pubkey.asc", "GnuPG/fingerprint.txt", "GnuPG/hSub.txt",
                             "Mixmaster/mailout.txt", "encrypted.txt", "plain.txt"})
        EXPECT_FALSE(QFile::exists(p + QLatin1String(gone))) << gone;
    // The header file keeps the new name after the failure; only the keys and the files listed
    // above are gone.
    EXPECT_EQ(readAll(p + "System/MintHeaders.txt"),
              QByteArray("From: Bob.Smith\r\nReply-To: Bob.Smith@nym.example\r\n"));
}

TEST_F(NymSetup, WithoutTheServersKeyInTheHomeNothingIsMadeAndTheNoticeSaysHowToImportIt)
{
    // Takes the nym server's public key out of the home, which is the one thing the set-up checks
    // before its first question. --yes lets gpg delete it without asking.
    test::runTestGpg(folder.home.home(),
                     {QStringLiteral("--yes"), QStringLiteral("--delete-keys"), serverKey()});
    const QByteArray before = listing({QStringLiteral("--list-secret-keys")});
    answerEveryBox();
    // Two runs in a row, so that a first failure cannot change what the second one does.
    for (int run = 0; run < 2; ++run) {
        // The exported key and the record are cleared before each run, so anything found after it
        // was left by that run.
        ScrubAndDelete(p + "GnuPG/pubkey.asc");
        ScrubAndDelete(record);
        ScriptedHost one;
        // One answer is enough because the notice is the only box; a question before it would find
        // the script empty and fail.
        one.answers = {{BoxAnswer::First, {}}};
        NymSetupWizard(one, settings).run();
        EXPECT_TRUE(one.startupFailed);
        // The whole text is compared, so it has to be the missing-key notice and nothing else.
        ASSERT_EQ(one.boxes, QStringList{QStringLiteral("1 ") + serverKeyMissingText(p)});
        EXPECT_EQ(listing({QStringLiteral("--list-secret-keys")}), before) << "a key was made";
        EXPECT_TRUE(keysNamed(QStringLiteral("Bob.Smith")).isEmpty());
        EXPECT_FALSE(QFile::exists(p + "GnuPG/pubkey.asc"));
        EXPECT_TRUE(readAll(record).isEmpty()) << "something was sent";
        EXPECT_EQ(one.workArea, QStringLiteral("what the user had typed"));
    }
    EXPECT_TRUE(serverKeyMissingText(p).contains(p + QStringLiteral("GnuPG.")));
    EXPECT_LE(serverKeyMissingText(QStringLiteral("/home/a-longer-user-name/vesperline/")).size(),
              255); // what a box shows

    // The command the notice names, run in the program folder, mends it.
    const QString text = serverKeyMissingText(p);
    // The notice breaks its lines with carriage returns, and part 1, counted from 0, is the
    // command on a line of its own.
    const QString command = text.section(QLatin1Char('\r'), 1, 1);
    ASSERT_TRUE(command.startsWith(QLatin1String("GnuPG/gpg "))) << command.toStdString();
    // Run from the program folder so that relative paths in the command resolve as they would for
    // the user. The first word is replaced by the full path to gpg, and the rest is split at
    // blanks, which works as long as no argument holds one.
    QProcess import;
    import.setWorkingDirectory(p);
    import.start(p + QStringLiteral("GnuPG/gpg"),
                 QStringList{QStringLiteral("--batch")} + command.split(' ').mid(1));
    ASSERT_TRUE(import.waitForFinished(30000));
    ASSERT_EQ(import.exitCode(), 0) << import.readAllStandardError().toStdString();
    host.answers = {{BoxAnswer::Second, {}}}; // past the check, the first question
    NymSetupWizard(host, settings).run();
    // The second button at the first question ends the run, so one box in all shows that the
    // missing-key notice no longer comes up.
    EXPECT_EQ(host.boxes.size(), 1);
    EXPECT_TRUE(host.boxes.value(0).startsWith(QStringLiteral("2 This routine")))
        << host.boxes.join('\n').toStdString();
}

// gpg stands in for a fault of the package's encryption: it writes an output file, as a run
// stopped half-way could, but reports the failure on its status lines and in its words.
TEST_F(NymSetup, APackageEncryptionThatGpgReportsAsFailedIsNotSentAndTheNewPairGoes)
{
    const QString gpgLink = p + QStringLiteral("GnuPG/gpg");
    // Read while the link still exists, because the script below hands its other calls on to the
    // real gpg.
    const QString realGpg = QFileInfo(gpgLink).symLinkTarget();
    ASSERT_FALSE(realGpg.isEmpty());
    // The link itself has to go first: writing to its path would follow it and overwrite the real
    // gpg.
    ASSERT_TRUE(QFile::remove(gpgLink));
    // The script looks through its arguments for --encrypt. If it is there, it shifts as far as
    // --output, writes half a message into the file named next, complains on the error stream and
    // exits with 2. Any other call reaches the real gpg with all its arguments, since shift is
    // used only on the path that exits.
    writeAll(gpgLink, "#!/bin/sh\n"
                      "for a; do\n"
                      "  if [ \"$a\" = --encrypt ]; then\n"
                      "    while [ \"$1\" != --output ]; do shift; done\n"
                      "    printf -- '-----BEGIN PGP MESSAGE-----\\nhalf\\n' > \"$2\"\n"
                      "    echo 'gpg: stand-in: encryption failed: Unusable public key' >&2\n"
                      "    exit 2\n"
                      "  fi\n"
                      "done\n"
                      "exec " +
                          QFile::encodeName(realGpg) + " \"$@\"\n");
    QFile::setPermissions(gpgLink, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray before = listing({QStringLiteral("--list-secret-keys")});
    answerEveryBox();
    // Seven answers reach the package notice and the eighth closes the box with the failure.
    host.answers.resize(8); // up to the package notice, then the failure
    NymSetupWizard(host, settings).run();

    EXPECT_TRUE(host.startupFailed);
    // The user sees gpg's own words from the error stream, shown as a notice of kind 1.
    EXPECT_EQ(host.boxes.last(),
              QStringLiteral("1 gpg: stand-in: encryption failed: Unusable public key"));
    EXPECT_TRUE(keysNamed(QStringLiteral("Bob.Smith")).isEmpty());
    EXPECT_EQ(listing({QStringLiteral("--list-secret-keys")}), before);
    EXPECT_TRUE(readAll(record).isEmpty()) << "something was sent";
    // The run stopped before the configuration message was put into the work area, although an
    // output file had been written.
    EXPECT_EQ(host.workArea, QStringLiteral("what the user had typed"));
    for (const char* gone : {"encrypted.txt", "GnuPG/pubkey.asc", "GnuPG/hSub.txt"})
        EXPECT_FALSE(QFile::exists(p + QLatin1String(gone))) << gone;
}

TEST_F(NymSetup, NothingIsSentOnceTheProgramIsAskedToEnd)
{
    // The request belongs to the whole process, so it is withdrawn on leaving the test, whichever
    // way that happens; otherwise later tests would start with it set.
    const auto clear = qScopeGuard([] { clearTerminationRequest(); });
    answerEveryBox();
    host.answers.resize(9); // up to the box before the send
    // The request comes while the send box is open, and the box is then answered with its first
    // button all the same. The run must heed the request over that answer.
    host.onBox = [](const QString& message) {
        if (message.startsWith(QLatin1String("Finally,")))
            requestTermination();
    };
    NymSetupWizard(host, settings).run();
    EXPECT_TRUE(host.startupFailed);
    EXPECT_TRUE(host.acceptedName.isEmpty());
    // All nine answers were used, so the run did get to the send box and stopped only after it.
    EXPECT_TRUE(host.answers.empty()) << host.boxes.join('\n').toStdString();
    EXPECT_FALSE(readAll(record).contains("mix input")) << "the configuration was sent";
    EXPECT_FALSE(QFile::exists(mailoutPath()));
    EXPECT_FALSE(QFile::exists(p + "GnuPG/hSub.txt"));
}

// The whole set-up as a new user meets it, with the key of the designed size.
TEST_F(NymSetup, AWholeSetUpSendsTheKeyAndHSubToTheNymServer)
{
    const QString wget = QStandardPaths::findExecutable(QStringLiteral("wget"));
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (wget.isEmpty() || python.isEmpty())
        GTEST_SKIP() << "needs wget and python3";
    // pingrove in the Mixmaster folder, refreshing from a server on 127.0.0.1.
    const QString www = p + QStringLiteral("www");
    ASSERT_TRUE(QDir().mkpath(www + "/stats"));
    ASSERT_TRUE(QDir().mkpath(p + "Mixmaster/Wget"));
    ASSERT_TRUE(QDir().mkpath(p + "Mixmaster/System"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VL_PROGRAM_FOLDER "/Mixmaster/pingrove"),
                            p + "Mixmaster/pingrove"));
    ASSERT_TRUE(QFile::link(wget, p + "Mixmaster/Wget/wget"));
    // Each file holds its own name as its content, so that every download brings back something.
    for (const char* name : {"allpingers.txt", "pubring.mix", "mlist.txt", "mlist2.txt",
                             "rlist.txt", "rlist2.txt", "type2.list"})
        writeAll(www + "/stats/" + QLatin1String(name), QByteArray(name) + "\n");
    test::FolderWebServer server;
    // The port is known only once the server runs, so the files with the addresses are written
    // after this; 0 means that it did not start.
    const int port = server.start(python, www);
    ASSERT_NE(port, 0);
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(port) + "/stats";
    writeAll(p + "Mixmaster/System/StatURLs.txt", base + "\r\n");
    writeAll(p + "Mixmaster/System/StatAllPinger.txt", base + "/allpingers.txt\r\n");
    writeAll(p + "Mixmaster/pingrove.ini", "[Form1]\r\nComboBox1.Text=" + base + "/\r\n");
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"})
        qunsetenv(proxy);

    // Set for this test alone; the check for ":4096:1:" in the key listing further down depends on
    // it.
    settings.keyLength = QStringLiteral("4096");
    answerEveryBox();
    // Made before the run so that its list holds the command lines the set-up starts; they are
    // searched for the passphrase at the end.
    test::RecordingRunner runner;
    NymSetupWizard(host, settings).run();
    server.stop();

    EXPECT_FALSE(host.startupFailed) << host.boxes.join('\n').toStdString();
    EXPECT_EQ(host.acceptedName, QStringLiteral("Bob.Smith"));
    EXPECT_EQ(host.acceptedHSub, QLatin1String(kHSub));
    // The work area was open for editing while the non-modal box stood, so the Chain line could be
    // changed, and is locked again by the end.
    EXPECT_TRUE(host.editableWhileWaiting);
    EXPECT_FALSE(host.editable);
    EXPECT_EQ(host.statuses, (QStringList{"Sending mix, stand by...", "hidden"}));
    EXPECT_TRUE(host.boxes.contains(
        QStringLiteral("nonmodal You can change the 'Chain' parameters at this time if desired.")));
    EXPECT_TRUE(host.boxes.last().startsWith(QStringLiteral("1 After the program fully starts")));
    // The export announces the files that stay, not the hSub string's, which goes at the end.
    EXPECT_TRUE(host.boxes.contains(QStringLiteral("1 Exporting new key to: /GnuPG/pubkey.asc, "
                                                   "and key information to: "
                                                   "/GnuPG/fingerprint.txt.")))
        << host.boxes.join('\n').toStdString();
    for (const QString& box : host.boxes)
        EXPECT_FALSE(box.contains(QStringLiteral("hSub.txt"))) << box.toStdString();
    // The ninth modal box. The part after the bar is empty, so this box is given no second
    // caption.
    EXPECT_EQ(host.captions.at(8), QStringLiteral("Send|"));
    EXPECT_TRUE(host.workArea.contains(QStringLiteral("Mail delivered to 127.0.0.1:25")))
        << host.workArea.toStdString();
    EXPECT_TRUE(
        host.workArea.endsWith(QStringLiteral("\n\nCONFIGURATION SENT: 03/04/2026 05:06:07")));

    // The new key: RSA 4096 of name@domain, its secret key in the client's own home.
    const QList<ListedKey> made = keysNamed(QStringLiteral("Bob.Smith"));
    // Fatal, because front() below needs a key to be there. More than one would mean that a key
    // pair was made twice.
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.front().email, QStringLiteral("bob.smith@nym.example"));
    EXPECT_TRUE(made.front().secretKey);
    // In gpg's colon records the key length is followed by the algorithm number, and 1 stands for
    // RSA.
    EXPECT_TRUE(
        listing({QStringLiteral("--list-keys"), made.front().fingerprint}).contains(":4096:1:"));
    EXPECT_TRUE(readAll(p + "GnuPG/pubkey.asc").startsWith("-----BEGIN PGP PUBLIC KEY BLOCK-----"));
    EXPECT_TRUE(readAll(p + "GnuPG/fingerprint.txt").contains("Bob.Smith <bob.smith@nym.example>"));
    // The hSub file is only a step on the way: the public key and the fingerprint file stay, this
    // one does not.
    EXPECT_FALSE(QFile::exists(p + "GnuPG/hSub.txt"));
    EXPECT_FALSE(QFile::exists(mailoutPath()));
    // The mail sender's account of the send is not left for the first mint to show as its own.
    EXPECT_EQ(QFileInfo(sendmailDebugLogPath()).size(), 0);
    EXPECT_TRUE(QFile::exists(p + "Mixmaster/timelog.txt")) << "pingrove did not refresh";

    // What mix was given: the headers, then the package, encrypted to the nym server's key.
    const QByteArray given = readAll(record);
    // The marker with its line feed is 11 characters long, so the message begins at start + 11 and
    // runs up to the line feed before "mix end".
    const qsizetype start = given.indexOf("mix input:\n");
    ASSERT_GE(start, 0) << given.toStdString();
    const QByteArray message =
        given.mid(start + 11, given.indexOf("\nmix end", start) - start - 11);
    ASSERT_TRUE(message.startsWith("To: config@nym.example\r\nChain: *,*,*;copies=3;\r\n"
                                   "Subject: No Subject\r\n\r\n-----BEGIN PGP MESSAGE-----\r\n"))
        << message.toStdString();
    // Cuts off the mail headers, so only the armoured block is given to the test server's key to
    // open.
    const QByteArray armour = message.mid(message.indexOf("-----BEGIN"));
    const QByteArray package = folder.server->open(armour).plain;
    // The package is the exported key with its line feeds turned into CRLF, followed by the Hsub
    // line without a line break at its end.
    EXPECT_EQ(package,
              readAll(p + "GnuPG/pubkey.asc").replace("\n", "\r\n") + QByteArray("Hsub: ") + kHSub);

    // The passphrase never stood in a file or on a command line, nor the hSub string in a file.
    EXPECT_EQ(filesHolding(kPassphrase), QStringList());
    for (const QStringList& command : runner.commandLines)
        EXPECT_FALSE(command.join(' ').contains(QLatin1String(kPassphrase)));
    // This covers the record of what mix was given as well: the hSub is in there, but only inside
    // the encrypted package.
    EXPECT_EQ(filesHolding(kHSub), QStringList());
    // Every gpg run worked on the client's own home.
    for (const QStringList& command : runner.commandLines) {
        // The first element of a command line is the program, so other programs started during the
        // run are passed over here.
        if (command.front().endsWith(QLatin1String("GnuPG/gpg"))) {
            EXPECT_TRUE(
                command.join(' ').contains(QStringLiteral("--homedir ") + folder.home.home()))
                << command.join(' ').toStdString();
        }
    }
}

} // namespace
} // namespace vl
