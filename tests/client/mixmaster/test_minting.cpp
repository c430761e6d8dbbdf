/*
 * Tests the mint from its helpers for header and trailer lines up to whole MintMsg runs, in which
 * a scripted FakeMintView stands for the window and real gpg signs and encrypts. The script
 * decides how far a run gets: past the statistics and encryption questions, the headers, the mint
 * question and the passphrase, up to the question whether to send. The recorded events, the work
 * area and the files left in the program folder then show where it stopped and what it did. Paths
 * such as mintHeadersPath() depend on the program folder, so that is set before files are written.
 */
#include "fake_mint_view.h"
#include "file_helpers.h"
#include "mint_folder.h"
#include "mixmaster/minting.h"
#include "mixmaster/mixmaster.h"
#include "mixmaster/sent_messages.h"
#include "nym_server_key.h"
#include "small_filesystem.h"
#include "startup/program_folder.h"
#include "test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using vl::test::FakeMintView;
using vl::test::GpgTestHome;
using vl::test::GpgTestKeys;
using vl::test::kUserPassphrase;
using vl::test::NymServer;
using vl::test::readAll;
using vl::test::writeAll;
using A = FakeMintView;

QStringList L(std::initializer_list<const char*> lines)
{
    QStringList all;
    for (const char* line : lines)
        all.append(QString::fromUtf8(line));
    return all;
}

// The swap edits the list in place: the From: line takes the address of the first recipient line,
// and that line is rewritten as To: with the old sender. Subject and text keep their places.
TEST(ReplySwap, FromTakesTheOldRecipientAndToTheOldSender)
{
    // 20 characters longer than the 100 the swap keeps, so the cut shows in the result.
    const QString longAddress = QString(120, QLatin1Char('a'));
    struct Case
    {
        const char* name;
        QStringList before;
        QStringList after;
    };
    // In the second case Reply-To: comes first, so From: becomes r@x, the Reply-To: line turns
    // into "To: a@x", and the real To: line stays as it was. In the third, "From:a@x" lacks the
    // blank and is not recognised: it stays unchanged and the sender put into To: is empty.
    const Case cases[] = {
        {"a plain reply", L({"From: nym@nym.test", "To: me@nym.test", "Subject: re", "", "text"}),
         L({"From: me@nym.test", "To: nym@nym.test", "Subject: re", "", "text"})},
        {"a reply-to line above To: is taken as the recipient line",
         L({"From: a@x", "Reply-To: r@x", "To: b@x", "Subject: s"}),
         L({"From: r@x", "To: a@x", "To: b@x", "Subject: s"})},
        {"no From: line with its blank: To: gets an empty address",
         L({"From:a@x", "To: b@x", "Subject: s"}), L({"From:a@x", "To: ", "Subject: s"})},
        {"addresses cut to 100 characters",
         QStringList{"From: " + longAddress, "To: b@x", "Subject: s"},
         QStringList{"From: b@x", "To: " + longAddress.left(100), "Subject: s"}},
    };
    for (const Case& c : cases) {
        QStringList lines = c.before;
        vl::swapReplyAddresses(lines);
        EXPECT_EQ(lines, c.after) << c.name;
    }
}

// Both helpers work on plain lists of lines, without a window or files.
TEST(MintHeaders, TheTemplateGoesAboveTheTextAndTheFirstThreeLinesAreChecked)
{
    const QStringList templ = L({"From: nym@nym.test", "To: ", "Subject: "});
    // The two leading empty lines go, then come the three template lines, one empty line and the
    // text. The empty line after "text" is kept, as only leading ones are dropped.
    EXPECT_EQ(vl::withHeaderTemplate(L({"", "", "text", ""}), templ),
              L({"From: nym@nym.test", "To: ", "Subject: ", "", "text", ""}));
    // Empty lines only: they go, and the template with its empty line is all that is left.
    EXPECT_EQ(vl::withHeaderTemplate(L({"", ""}), templ),
              L({"From: nym@nym.test", "To: ", "Subject: ", ""}));

    struct Case
    {
        QStringList lines;
        bool complete;
    };
    // Each of the first three lines needs something after its field name. What it is does not
    // matter here: a bare "a" passes as an address.
    const Case cases[] = {
        {L({"From: a", "To: b", "Subject: c"}), true},
        {L({"From: ", "To: b", "Subject: c"}), false},
        {L({"From: a", "To: ", "Subject: c"}), false},
        {L({"From: a", "To: b", "Subject: "}), false},
        {L({"From: a", "To: b"}), false}, // a template of fewer than three lines
        {{}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vl::mintHeadersLookComplete(c.lines), c.complete)
            << c.lines.join('|').toStdString();
}

// An empty trailer text still adds one empty line after the message. In the second list "Subject:
// a" already has an empty line below it, "Subject: b" is the first without one and gets it, and
// "Subject: c" stays crowded because only the first is treated. The final CR LF adds no further
// line.
TEST(MintTrailers, AddedAfterTheMessageWithAnEmptyLineAfterTheFirstCrowdedSubject)
{
    QStringList lines = L({"-----END PGP MESSAGE-----"});
    vl::addTrailers(lines, QString());
    EXPECT_EQ(lines, L({"-----END PGP MESSAGE-----", ""}));

    lines = L({"armour"});
    vl::addTrailers(lines,
                    QStringLiteral("Subject: a\r\n\r\nSubject: b\r\nnext\r\nSubject: c\r\nx\r\n"));
    EXPECT_EQ(lines, L({"armour", "Subject: a", "", "Subject: b", "", "next", "Subject: c", "x"}));
}

// The plain copy cannot be saved (a full disk): the mint stops there with the save's words,
// whether or not the sent message would be recorded, and the earlier copy stays whole for
// "Return origional msg".
class MintOnAFullDisk : public ::testing::TestWithParam<bool>
{
};

// Runs once with and once without the record of sent messages, and expects the same outcome both
// times.
TEST_P(MintOnAFullDisk, StopsWithTheSavesWordsAndTheEarlierCopyStays)
{
    vl::test::SmallFilesystem fs;
    ASSERT_TRUE(fs.valid());
    const QString P = fs.path() + QLatin1Char('/');
    vl::setProgramFolder(P);
    for (const char* sub : {"System", "Mixmaster"})
        ASSERT_TRUE(QDir().mkpath(P + QLatin1String(sub)));
    // 55 minutes before the fake view's clock, which stands at 09:05:07 on the same day, so the
    // statistics count as fresh and no question comes up.
    writeAll(P + QStringLiteral("Mixmaster/timelog.txt"), "12/21/2026 0810\r\n");
    writeAll(vl::mintHeadersPath(),
             "From: mynym@nym.test\r\nTo: friend@example.net\r\nSubject: hello\r\n");
    const QString copy = P + QStringLiteral("System/msgtemp.txt");
    writeAll(copy, "the earlier plain text\r\n");
    FakeMintView view;
    // 8192 lines of 15 characters, about 120 KB. Saving it needs new space on the disk, far beyond
    // the 24 bytes the earlier copy takes.
    view.text = QStringLiteral("A long letter.\n").repeated(8192);
    vl::MintOptions options;
    options.saveSentOn = GetParam();
    const vl::ClientState state;

    // The disk is full only while the mint runs; the files it reads have to be written before
    // this.
    fs.fill();
    vl::MintMsg(view, options, state);
    fs.release();

    const QStringList notices = view.only(QStringLiteral("notice"));
    ASSERT_EQ(notices.size(), 1) << view.events.join('\n').toStdString();
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("Could not write ") + copy))
        << notices[0].toStdString();
    EXPECT_TRUE(notices[0].endsWith(QStringLiteral("The file was left as it was.")));
    // The script is empty, so a box after the failed save would be reported by the fake view too.
    EXPECT_EQ(view.events.last(), QStringLiteral("notice: ") + notices[0]) << "the mint went on";
    EXPECT_EQ(readAll(copy), "the earlier plain text\r\n");
    // The exact listing shows that neither a partly written file nor a record of sent messages
    // stayed behind.
    EXPECT_EQ(QDir(P + QStringLiteral("System")).entryList(QDir::Files, QDir::Name),
              (QStringList{"MintHeaders.txt", "msgtemp.txt"}));
}

INSTANTIATE_TEST_SUITE_P(SaveSent, MintOnAFullDisk, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

// A program folder with the test keys, the nym server's key as the trusted key, fresh
// statistics, a header template and the stand-ins of Mixmaster; the work area holds a letter.
class Minting : public ::testing::Test, public vl::test::NymClientFolder
{
public: // the table's cases set the fixture up
    // prepare() comes first because it sets P and the program folder that the paths below rely on.
    // Where the keys cannot be made, the skip leaves SetUp at once and the test body does not run.
    void SetUp() override
    {
        if (const QString unavailable = prepare(); !unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
        writeAll(P + QStringLiteral("Mixmaster/timelog.txt"), "12/21/2026 0810\r\n");
        writeAll(vl::mintHeadersPath(),
                 "From: mynym@nym.test\r\nTo: friend@example.net\r\nSubject: hello\r\n");
        writeAll(vl::mintTrailersPath(), "");
        writeAll(P + QStringLiteral("System/SendHeaders.txt"),
                 "To: send@nym.test\r\nChain: alpha,beta\r\nSubject: s\r\n");

        // The program comes from the program folder, but it works on the test home, whose ring
        // prepare() has filled.
        options.gpg.program = P + QStringLiteral("GnuPG/gpg");
        options.gpg.homeFolder = home.home();
        // Makes gpg leave the recipient's key ID out of the message. The recipient can then not be
        // read off the armour, so the last test proves it by opening the message with the server's
        // key.
        options.gpg.throwKeyIdsOption = QStringLiteral("--throw-keyids");
        options.localUser = user;
        // Has neither header lines nor PGP armour, so the mint treats it as a new, unencrypted
        // message.
        view.text = QStringLiteral("Dear friend,\nsecret words.");
    }

    bool exists(const char* name) const { return QFile::exists(P + QLatin1String(name)); }
    // The events without the steps every mint takes.
    QStringList events() const
    {
        // Keeps the tables to what differs between cases. A test about one of the filtered steps,
        // such as the caret, has to read view.events itself.
        QStringList shown;
        for (const QString& event : view.events)
            if (event != QLatin1String("params closed") &&
                event != QLatin1String("status hidden") && event != QLatin1String("caret to start"))
                shown.append(event);
        return shown;
    }

    vl::MintOptions options;
    vl::ClientState state;
    FakeMintView view;
};

// The expected events are compared character by character. The prefix tells which method of the
// view raised the box, "ask" or "edit", and the brackets hold its two captions, so a box that
// changes from one kind to the other fails as well.
const QString kOutdated = QStringLiteral(
    "ask: Your statistics are outdated.  Update statistics, close the 'Pingrove' program, and "
    "click 'Mint/Send Message' again.  Click 'Cancel' to skip statistics update. "
    "[Update|Cancel]");
// An "edit" box, since the user fills in the headers in the work area while it waits.
const QString kFillIn = QStringLiteral("edit: C>Mint message:  Fill in the 'To:' and 'Subject:' "
                                       "fields, and then click 'OK' to continue. [OK|Terminate]");
// Follows the fill-in box only if one of the first three lines is still incomplete after OK.
const QString kHeaderProblem =
    QStringLiteral("edit: There seems to be a problem with your headers.  Correct and then click "
                   "'OK' to continue. [OK|Terminate]");
const QString kMintQuestion = QStringLiteral(
    "ask: Do you want to Mint the contents of the window to send through your nym? [Yes|No]");
const QString kPassphrase = QStringLiteral("passphrase: Enter Passphrase:");
// The last question of a mint that succeeds; by then the signed and encrypted message stands in
// the work area.
const QString kSendQuestion =
    QStringLiteral("ask: C>Do you want to send the message with Mixmaster? [Send|Cancel]");

// Each case runs MintMsg once with its own script. A box too many fails in the fake view, a box
// too few leaves an answer in the script, and the events must match in full and in order.
TEST_F(Minting, EveryWayOutLeavesNoSigningFileAndOnlyTheFilesItMeansTo)
{
    struct Case
    {
        const char* name;
        // Changes the defaults that the loop has restored; an empty function leaves them as they
        // are.
        std::function<void(Minting&)> setUp;
        // One answer for each box, in the order the boxes appear. Notices take none.
        std::deque<A::Answer> script;
        QStringList events;
        // The copy is written after the encryption question and before the fill-in box: choosing
        // Encrypt leaves none, terminating at the headers leaves one.
        bool plainCopyLeft; // System/msgtemp.txt
        // The record is written once the fill-in box is confirmed, before the headers are checked
        // and before signing. It is therefore there even when the user then stops at the mint
        // question.
        bool recorded;      // a record in System/SentMsgs.txt
    };
    const QString timeLog = QStringLiteral("Mixmaster/timelog.txt");
    const auto noNotice = QStringList();
    const Case cases[] = {
        {"offline start",
         [](Minting& t) { t.options.offlineStart = true; },
         {},
         {"offline: No connection - Restart"},
         false,
         false},
        {"outdated statistics, Update",
         [&](Minting& t) { writeAll(t.P + timeLog, "12/20/2026 2359\r\n"); },
         {A::yes()},
         {kOutdated, "fetcher started"},
         false,
         false},
        {"no timelog.txt counts as outdated",
         [&](Minting& t) { QFile::remove(t.P + timeLog); },
         {A::yes()},
         {kOutdated, "fetcher started"},
         false,
         false},
        {"a fetcher that cannot start is told",
         [&](Minting& t) {
             // A line that cannot be read as a time counts as outdated, the same as a missing
             // file.
             writeAll(t.P + timeLog, "garbage");
             t.view.fetcherStarts = false;
         },
         {A::yes()},
         {kOutdated, "fetcher started", "notice: Could not start " + vl::mixFolder() + "pingrove."},
         false,
         false},
        {"outdated statistics, Cancel, then an empty work area",
         [&](Minting& t) {
             // About nine hours before the fake clock, and on the previous day.
             writeAll(t.P + timeLog, "12/20/2026 2359\r\n");
             // Cancel skips only the update, not the mint: the run goes on and reaches the check
             // for an empty work area.
             t.view.text.clear();
         },
         {A::no()},
         {kOutdated, "notice: C*No data in window to Mint."},
         false,
         false},
        {"Encrypt Warning, Encrypt",
         [](Minting& t) { t.options.encryptWarning = true; },
         {A::yes()},
         {"ask: C>'Encrypt Warning' checked. Message seems to have not been encrypted. "
          "[Encrypt|NoEncrypt]"},
         false,
         false},
        {"Encrypt Warning, NoEncrypt, Terminate at the headers",
         [](Minting& t) { t.options.encryptWarning = true; },
         {A::no(), A::no()},
         {"ask: C>'Encrypt Warning' checked. Message seems to have not been encrypted. "
          "[Encrypt|NoEncrypt]",
          kFillIn},
         true,
         false},
        {"an encrypted text gets no warning and no plain copy",
         [](Minting& t) {
             // The BEGIN line is enough to count as encrypted; the text has no END line and no
             // real armour.
             t.options.encryptWarning = true;
             t.view.text = QStringLiteral("-----BEGIN PGP MESSAGE-----\nxx");
         },
         {A::no()},
         {kFillIn},
         false,
         false},
        {"Always ClearSign on a text without headers",
         [](Minting& t) { t.options.alwaysClearSign = true; },
         {A::no()},
         {"clear-sign", kFillIn},
         true,
         false},
        {"savesent=1, Terminate at the header check",
         [](Minting& t) {
             t.options.saveSentOn = true;
             // The template's To: is empty and the scripted user fills nothing in, so confirming
             // the first box leads to the header problem box.
             writeAll(vl::mintHeadersPath(), "From: mynym@nym.test\r\nTo: \r\n");
         },
         {A::yes(), A::no()},
         {kFillIn, kHeaderProblem},
         true,
         true},
        {"savesent=1, No at the mint question",
         [](Minting& t) { t.options.saveSentOn = true; },
         {A::yes(), A::no()},
         {kFillIn, kMintQuestion},
         true,
         true},
        {"Cancel at the passphrase",
         {},
         {A::yes(), A::yes(), A::no()},
         {kFillIn, kMintQuestion, kPassphrase},
         true,
         false},
        {"a wrong passphrase, then Cancel: the question is not asked again",
         {},
         {A::yes(), A::yes(), A::passphrase("wrong"), A::no()},
         {kFillIn, kMintQuestion, kPassphrase, "invalid passphrase", kPassphrase},
         true,
         false},
        {"a refused session passphrase: the next pass asks",
         [](Minting& t) {
             // The stale passphrase is tried without a question and refused. The next pass has to
             // ask, as trying the stored one again would be refused each time.
             t.options.sessionPassphraseOn = true;
             t.state.SessionPassphrase = QStringLiteral("stale");
         },
         {A::yes(), A::yes(), A::no()},
         {kFillIn, kMintQuestion, "invalid passphrase", kPassphrase},
         true,
         false},
        {"the session passphrase signs without asking; Cancel at the send",
         [](Minting& t) {
             // The script holds no passphrase answer, so a prompt would take the final "no" and
             // the send question would never appear.
             t.options.sessionPassphraseOn = true;
             t.state.SessionPassphrase = QLatin1String(kUserPassphrase);
         },
         {A::yes(), A::yes(), A::no()},
         {kFillIn, kMintQuestion, kSendQuestion},
         true,
         false},
        {"the nym server's key missing from the ring",
         [](Minting& t) {
             // Only the ring loses the key; trustedkey.asc still names it. That comes to light
             // after the passphrase, whereas a missing or keyless file is reported right after the
             // fill-in box.
             vl::test::runTestGpg(t.home.home(),
                                  {"--yes", "--delete-keys", t.server->fingerprint()});
         },
         {A::yes(), A::yes(), A::passphrase(kUserPassphrase)},
         {kFillIn, kMintQuestion, kPassphrase,
          "notice: The nym server's key from System/trustedkey.asc is not in your key ring.  "
          "Nothing was minted."},
         true,
         false},
        {"no trusted key file",
         [](Minting& t) { QFile::remove(t.P + QStringLiteral("System/trustedkey.asc")); },
         {A::yes()},
         {kFillIn, "notice: " + vl::programFolder() +
                       "System/trustedkey.asc is missing.  Nothing was minted."},
         true,
         false},
        {"a trusted key file without a key",
         [](Minting& t) {
             writeAll(t.P + QStringLiteral("System/trustedkey.asc"), "no key here\r\n");
         },
         {A::yes()},
         {kFillIn, "notice: " + vl::programFolder() +
                       "System/trustedkey.asc holds no public key.  Nothing was minted."},
         true,
         false},
        {"a user key without its secret key",
         [](Minting& t) { t.options.localUser = GpgTestKeys::get()->key("dotted").fingerprint; },
         {A::yes(), A::yes(), A::passphrase(kUserPassphrase)},
         {kFillIn, kMintQuestion, kPassphrase,
          "notice: Your key cannot sign: its secret key is not in your key ring.  Nothing was "
          "minted."},
         true,
         false},
        {"no gpg program",
         [](Minting& t) { t.options.gpg.program = t.P + QStringLiteral("GnuPG/none"); },
         {A::yes()},
         {kFillIn, "notice: Could not execute command line!  Nothing was minted."},
         true,
         false},
        {"gpg failing otherwise is told in its own words, not as a wrong passphrase",
         [](Minting& t) {
             // A wrapper that fails only when --sign is among the arguments and otherwise hands
             // over to the real gpg. The mint's other gpg calls work as usual, so the failure
             // comes at the signing step.
             const QString script = t.P + QStringLiteral("GnuPG/failing-gpg");
             writeAll(script, "#!/bin/sh\nfor a in \"$@\"; do\n  if [ \"$a\" = --sign ]; then\n"
                              "    echo 'gpg: signing failed: No agent running' >&2; exit 2\n"
                              "  fi\ndone\nexec \"" +
                                  QFile::encodeName(t.P) + "GnuPG/gpg\" \"$@\"\n");
             // Without the right to execute it the wrapper could not be started, and the case
             // would end like the one with no gpg program.
             QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             t.options.gpg.program = script;
         },
         {A::yes(), A::yes(), A::passphrase(kUserPassphrase)},
         {kFillIn, kMintQuestion, kPassphrase,
          "notice: gpg: signing failed: No agent running  Nothing was minted."},
         true,
         false},
    };
    for (const Case& c : cases) {
        // Adds the case's name to each failure below, including those raised inside the fake view.
        SCOPED_TRACE(c.name);
        // A new view also drops the events, unused answers and the fetcher setting of the case
        // before.
        view = FakeMintView();
        view.text = QStringLiteral("Dear friend,\nsecret words.");
        // The fixture lives through the whole table, so whatever a case may change is put back
        // here: options, session passphrase, statistics time and header template.
        options.offlineStart = options.encryptWarning = options.alwaysClearSign = false;
        options.sessionPassphraseOn = options.saveSentOn = false;
        options.gpg.program = P + QStringLiteral("GnuPG/gpg");
        options.localUser = user;
        state.wipeSecrets();
        writeAll(P + timeLog, "12/21/2026 0810\r\n");
        writeAll(vl::mintHeadersPath(),
                 "From: mynym@nym.test\r\nTo: friend@example.net\r\nSubject: hello\r\n");
        // Both files are judged by whether they exist afterwards, so one left by an earlier case
        // would count for this one.
        QFile::remove(vl::sentMessagesPath());
        QFile::remove(P + QStringLiteral("System/msgtemp.txt"));
        // Some cases remove or overwrite the trusted key file or delete the server's key from the
        // ring. An empty listing means the key is gone; a new introduction restores both, and is
        // done only when needed.
        if (!readAll(P + QStringLiteral("System/trustedkey.asc")).startsWith("-----BEGIN") ||
            vl::test::runTestGpg(home.home(), {"--list-keys", server->fingerprint()}).isEmpty()) {
            ASSERT_TRUE(server->introduce(home, user));
        }
        // Runs after the defaults are restored, so that the case's own changes are the ones in
        // force.
        if (c.setUp)
            c.setUp(*this);
        view.script = c.script;

        vl::MintMsg(view, options, state);

        EXPECT_EQ(events(), c.events);
        EXPECT_TRUE(view.script.empty());
        // plain.txt and encrypt.txt.gpg belong to the signing step and must be gone on every way
        // out, also after a refused passphrase or a gpg failure.
        EXPECT_FALSE(exists("plain.txt"));
        EXPECT_FALSE(exists("encrypt.txt.gpg"));
        EXPECT_EQ(exists("System/msgtemp.txt"), c.plainCopyLeft);
        // A missing file has to read as empty here, which gives false and so matches a case
        // without a record.
        EXPECT_EQ(readAll(vl::sentMessagesPath()).startsWith("MESSAGE SENT: "), c.recorded);
    }
}

// The Date: line goes and the text's own From:, To: and Subject: lines move to the top, so the
// header template is not added. Terminating at the fill-in box leaves the prepared text in the
// work area, where it can be compared.
TEST_F(Minting, AReplyKeepsItsHeadersLosesItsDateLineAndMaySwapItsAddresses)
{
    const QString reply = QStringLiteral("Date: Mon, 21 Dec 2026\nFrom: nym@nym.test\nTo: "
                                         "me@nym.test\nSubject: re\n\nthanks");
    for (bool swap : {true, false}) {
        view = FakeMintView();
        view.text = reply;
        // The first answer is for the swap question, the second ends the mint at the fill-in box.
        view.script = {swap ? A::yes() : A::no(), A::no()};
        vl::MintMsg(view, options, state);
        EXPECT_EQ(events(), (QStringList{"edit: C*Swap 'To:' and 'From:' field addresses for "
                                         "reply? [Yes|No]",
                                         kFillIn}));
        EXPECT_EQ(view.text, swap ? QStringLiteral("From: me@nym.test\nTo: nym@nym.test\nSubject: "
                                                   "re\n\nthanks")
                                  : QStringLiteral("From: nym@nym.test\nTo: me@nym.test\nSubject: "
                                                   "re\n\nthanks"));
    }
}

// The work area loses its leading empty lines when the template goes in. The plain copy still has
// them and has no headers, because it is saved before that step.
TEST_F(Minting, ANewMessageGetsTheTemplateAndTheCaretAtTheStart)
{
    view.text = QStringLiteral("\n\nDear friend,\nsecret words.");
    view.script = {A::no()};
    vl::MintMsg(view, options, state);
    EXPECT_EQ(view.text, QStringLiteral("From: mynym@nym.test\nTo: friend@example.net\nSubject: "
                                        "hello\n\nDear friend,\nsecret words."));
    // Takes the caret event and the one right after it: the caret must be at the start by the time
    // the box asks for the headers.
    EXPECT_EQ(view.events.mid(view.events.indexOf(QStringLiteral("caret to start")), 2),
              (QStringList{"caret to start", kFillIn}));
    EXPECT_EQ(readAll(P + QStringLiteral("System/msgtemp.txt")),
              QByteArray("\r\n\r\nDear friend,\r\nsecret words.\r\n"));
}

// The answer's edit adds a line while the fill-in box waits, and the record contains it, so the
// text is read after OK. The time in the new record comes from the view's clock, and the earlier
// record stays in front of it.
TEST_F(Minting, TheRecordIsTheWorkAreaAsConfirmedAddedToTheEarlierRecords)
{
    options.saveSentOn = true;
    writeAll(vl::sentMessagesPath(), "MESSAGE SENT: 12/01/2026 10:00:00\r\nearlier\r\n");
    const auto addSubject = [](FakeMintView& v) { v.text.append(QStringLiteral("\nP.S.")); };
    view.script = {A::yes(addSubject), A::no()};
    vl::MintMsg(view, options, state);
    EXPECT_EQ(readAll(vl::sentMessagesPath()),
              QByteArray("MESSAGE SENT: 12/01/2026 10:00:00\r\nearlier\r\n"
                         "MESSAGE SENT: 12/21/2026 09:05:07\r\nFrom: mynym@nym.test\r\n"
                         "To: friend@example.net\r\nSubject: hello\r\n\r\nDear friend,\r\n"
                         "secret words.\r\nP.S.\r\n"));
}

TEST_F(Minting, ARecordThatCannotBeSavedIsToldAndTheMintGoesOn)
{
    options.saveSentOn = true;
    QFile::remove(vl::sentMessagesPath());
    // A folder under the record's name cannot be opened for writing, not even by a user whom file
    // permissions would not stop.
    ASSERT_TRUE(QDir().mkdir(vl::sentMessagesPath()));
    view.script = {A::yes(), A::no()};
    vl::MintMsg(view, options, state);
    const QStringList notices = view.only(QStringLiteral("notice"));
    ASSERT_EQ(notices.size(), 1);
    // Only the beginning is compared, since the rest gives the reason for the failure, which may
    // differ between systems.
    EXPECT_TRUE(notices.first().startsWith(QStringLiteral("The message could not be recorded in ") +
                                           vl::sentMessagesPath() + QStringLiteral(": ")));
    // Unlike a failed plain copy, a failed record does not end the mint: the next question still
    // comes, and the scripted "no" ends it there.
    EXPECT_EQ(view.events.last(), kMintQuestion);
    EXPECT_TRUE(QFileInfo(vl::sentMessagesPath()).isDir());
}

// Goes through a whole signing run up to the send question, then opens the result with the
// server's key to check what was signed, by whom and for whom.
TEST_F(Minting, TheSignedMessageIsForTheNymServerSignedByTheUserAndGetsTheTrailers)
{
    // "end" follows the subject directly, so addTrailers puts an empty line between them, as the
    // expected ending below shows.
    writeAll(vl::mintTrailersPath(), "Subject: nym trailer\r\nend\r\n");
    QString atSend;
    // The last answer's edit copies the work area while the send question waits, which is the
    // message as it would be sent. The answer itself is No, so nothing goes to Mixmaster.
    view.script = {A::yes(), A::yes(), A::passphrase(kUserPassphrase),
                   A::no([&](FakeMintView& v) { atSend = v.text; })};
    vl::MintMsg(view, options, state);
    ASSERT_TRUE(atSend.startsWith(QStringLiteral("-----BEGIN PGP MESSAGE-----\n")))
        << atSend.toStdString();
    EXPECT_TRUE(
        atSend.endsWith(QStringLiteral("-----END PGP MESSAGE-----\nSubject: nym trailer\n\nend")))
        << atSend.toStdString();

    const QByteArray armour = atSend.toLatin1();
    // The END marker is 25 characters long; 26 takes its line end too and cuts off the trailers,
    // which are not part of the armour.
    const NymServer::Opened opened =
        server->open(armour.left(armour.indexOf("-----END PGP MESSAGE-----") + 26));
    // Headers and text come out as the work area held them, each line ended by CR LF, so the
    // headers travel inside the encryption.
    EXPECT_EQ(opened.plain, QByteArray("From: mynym@nym.test\r\nTo: friend@example.net\r\n"
                                       "Subject: hello\r\n\r\nDear friend,\r\nsecret words.\r\n"));
    EXPECT_TRUE(opened.status.contains("[GNUPG:] DECRYPTION_OKAY"));
    // gpg's VALIDSIG line begins with the fingerprint of the signing key, so this ties the
    // signature to the user's key and not merely to a name.
    EXPECT_TRUE(opened.status.contains("[GNUPG:] VALIDSIG " + user.toLatin1()))
        << opened.status.toStdString();
}

} // namespace
