#include "fake_mint_view.h"
#include "file_helpers.h"
#include "mint_folder.h"
#include "mixmaster/mixmaster.h"
#include "mixmaster/sending.h"
#include "startup/program_folder.h"
#include "termination.h"
#include "test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using vl::test::FakeMintView;
using vl::test::readAll;
using vl::test::writeAll;
using A = FakeMintView;

// Has no newline at its end, so a work area that ends with the message can be compared with
// endsWith. The BEGIN line comes first because MixSend turns down a text with anything else above
// it.
const QString kArmour =
    QStringLiteral("-----BEGIN PGP MESSAGE-----\n\nhF4DAAAAAAAAAAASAQdA\n=abcd\n"
                   "-----END PGP MESSAGE-----");

TEST(SendHeaders, OnlyAFileWithAllThreeHeadersAndTheirValuesIsUsable)
{
    struct Case
    {
        const char* name;
        QByteArray file;
        QStringList usable;
    };
    // An empty list means the file can't be used; otherwise the kept lines come back untrimmed and
    // in file order. Headers are found as substrings, so "Reply-To: x" satisfies "To:". A comment
    // mark counts in the first column alone, which is why " ;c" survives with its blank. A value
    // of nothing but blanks is no value.
    const Case cases[] = {
        {"complete, comments and empty lines left out",
         "; remailer headers\r\n#x\r\nTo: send@nym.test\r\n\r\nChain: a,b\r\nSubject: s\r\n",
         {"To: send@nym.test", "Chain: a,b", "Subject: s"}},
        {"empty file", "", {}},
        {"comments only", ";To: x\r\n#Chain: y\r\n;Subject: z\r\n", {}},
        {"a header without its value", "To: x\r\nChain: a\r\nSubject:   \r\n", {}},
        {"a header missing", "To: x\r\nSubject: s\r\n", {}},
        {"To: inside a longer header name counts",
         "Reply-To: x\r\nChain: a\r\nSubject: s\r\n",
         {"Reply-To: x", "Chain: a", "Subject: s"}},
        {"a comment mark after a blank is no comment",
         "To: x\r\nChain: a\r\nSubject: s\r\n ;c\r\n",
         {"To: x", "Chain: a", "Subject: s", " ;c"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vl::usableSendHeaders(c.file), c.usable) << c.name;
}

// The program folder starts with a SendHeaders.txt of comments: it sends nothing as it is, and
// its example lines, copied without their "# ", are the three headers the send needs.
TEST(SendHeaders, TheShippedFileIsCommentsWhoseExampleLinesMakeItUsable)
{
    const QByteArray shipped = readAll(QStringLiteral(VL_SOURCE_DIR "/dist/template/System/"
                                                                    "SendHeaders.txt"));
    // An empty or unreadable file would also give no usable headers, so without this stop the next
    // check could pass for the wrong reason.
    ASSERT_FALSE(shipped.isEmpty());
    EXPECT_TRUE(vl::usableSendHeaders(shipped).isEmpty());
    for (const char* described : {"# To:", "# Chain:", "# Subject:"})
        EXPECT_TRUE(shipped.contains(described)) << described;

    // The examples are the file's last three lines.
    QList<QByteArray> lines = shipped.trimmed().split('\n');
    // Trimming before the split removes the final newline, so the last element is a real line and
    // not an empty one. With fewer than three lines the loop below would start at a negative
    // index.
    ASSERT_GE(lines.size(), 3);
    for (qsizetype i = lines.size() - 3; i < lines.size(); ++i) {
        ASSERT_TRUE(lines[i].startsWith("# ")) << lines[i].constData();
        lines[i] = lines[i].mid(2);
    }
    // The rest of the file keeps its comment marks, so exactly the three uncovered lines must come
    // back.
    const QByteArray filled = lines.join('\n') + '\n';
    EXPECT_EQ(vl::usableSendHeaders(filled),
              (QStringList{"To: send@lorvik.example", "Chain: *,*,*", "Subject: No Subject"}));
}

TEST(SendComposition, TrimsEveryLineKeepsSingleEmptyLinesAndSeparatesTheArmour)
{
    const QStringList headers{QStringLiteral("  To: x \t"), QStringLiteral("Chain: a")};
    // Covers several rules at once. The two leading empty lines shrink to the single one after the
    // headers, and so do the two inside the armour. "note" runs straight into a BEGIN line and
    // gets an empty line between. " body\x01" loses its control character along with the blank.
    // The second BEGIN line gets no empty line before it.
    const QStringList message{
        QStringLiteral(""),          QStringLiteral(""),
        QStringLiteral("note"),      QStringLiteral("-----BEGIN PGP MESSAGE-----"),
        QStringLiteral(""),          QStringLiteral(""),
        QStringLiteral(" body\x01"), QStringLiteral("-----BEGIN PGP MESSAGE-----")};
    EXPECT_EQ(vl::composeMixMessage(headers, message),
              (QStringList{"To: x", "Chain: a", "", "note", "", "-----BEGIN PGP MESSAGE-----", "",
                           "body", "-----BEGIN PGP MESSAGE-----"}));
    // Exactly one empty line between the header block and the armour line.
    EXPECT_EQ(vl::composeMixMessage({QStringLiteral("To: x")},
                                    {QStringLiteral("-----BEGIN PGP MESSAGE-----")}),
              (QStringList{"To: x", "", "-----BEGIN PGP MESSAGE-----"}));
}

TEST(SendmailIni, HostAndPortFromTheirLastLinesAndInvalidPortsCounted)
{
    struct Case
    {
        const char* name;
        QByteArray ini;
        QString host;
        int port;
        int invalid;
    };
    // Port 0 and an empty host stand for "not given". In the invalid port case 25 is taken first,
    // then "abc" is no number and 70000 is above the highest port, 65535: both are counted and 25
    // stays. Blanks around the equals sign and at the line end don't reach the value.
    const Case cases[] = {
        {"both forms", "[sendmail]\r\nsmtp_server = mail.example.org \r\nsmtp_port =2525\r\n",
         "mail.example.org", 2525, 0},
        {"later lines override", "smtp_server=a\nsmtp_port=1\nsmtp_server=b\nsmtp_port=2\n", "b", 2,
         0},
        {"comments and sections passed over", ";smtp_server=x\n[smtp_port=9]\nsmtp_server=h\n", "h",
         0, 0},
        {"an invalid port keeps the earlier one", "smtp_port=25\nsmtp_port=abc\nsmtp_port=70000\n",
         "", 25, 2},
        {"the value after the first =", "smtp_server=h=x\n", "h=x", 0, 0},
    };
    for (const Case& c : cases) {
        const vl::SendmailIniValues values = vl::readSendmailIni(c.ini);
        EXPECT_EQ(values.target.host, c.host) << c.name;
        EXPECT_EQ(values.target.port, c.port) << c.name;
        EXPECT_EQ(values.invalidPorts, c.invalid) << c.name;
    }
}

TEST(EchoResultLine, OneLinePerReplyKind)
{
    using K = vl::EchoReplyKind;
    const QString from = QStringLiteral("10.1.2.3");
    EXPECT_EQ(vl::echoResultLine({K::Reply, from, 17, {}}),
              QStringLiteral("Response from host 10.1.2.3 in 17 millisec."));
    // The reason "no host" is given here to show that it does not reach the user: the line stays
    // the same general one.
    EXPECT_EQ(vl::echoResultLine({K::Error, {}, 0, QStringLiteral("no host")}),
              QStringLiteral("Unknown error."));
    EXPECT_EQ(vl::echoResultLine({K::TimedOut, {}, 0, {}}), QStringLiteral("Timed out."));
    EXPECT_EQ(vl::echoResultLine({K::Unreachable, from, 0, {}}),
              QStringLiteral("Host 10.1.2.3 reports destination network unreachable."));
    // A reply of another kind gives an empty line of text, not an error text. The Sending tests
    // rely on this when they expect an empty line in the work area.
    EXPECT_EQ(vl::echoResultLine({K::Other, from, 0, {}}), QString());
}

// A program folder with the mix and mail-sender stand-ins, send headers and a minted message in
// the work area; the mail sender's log holds an earlier session.
class Sending : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The program folder must be set before the steps below, since the paths that prepare()
        // writes to are asked from vl and have to lie in the temporary folder, not in a real
        // installation.
        vl::setProgramFolder(dir.path());
        QDir().mkpath(dir.filePath(QStringLiteral("System")));
        vl::test::installMixStandIns();
        qputenv("VL_STANDIN_RECORD", QFile::encodeName(record));
        prepare();
    }
    // The files and the work area as each send starts from them.
    void prepare()
    {
        // Tests with several cases call this again for each one. Unset modes mean a mix run that
        // succeeds, so a case names a mode just when it wants something else.
        qunsetenv("VL_MIX_MODE");
        qunsetenv("VL_SENDMAIL_MODE");
        QFile::remove(vl::mailoutPath());
        // mixRuns() counts over the whole record, so removing it makes the count start at zero for
        // each case.
        QFile::remove(record);
        writeAll(vl::sendmailIniPath(),
                 "[sendmail]\r\nsmtp_server=mail.example.org\r\nsmtp_port=2525\r\n");
        writeAll(vl::sendHeadersPath(), "To: send@nym.test\r\nChain: alpha,beta\r\nSubject: s\r\n");
        writeAll(vl::sendmailDebugLogPath(), "");
        // A new view also drops the events, script answers and echo settings of the case before.
        view = FakeMintView();
        view.text = kArmour;
    }
    void TearDown() override
    {
        // Environment variables belong to the process and would otherwise carry over into tests
        // that run later in it.
        qunsetenv("VL_STANDIN_RECORD");
        qunsetenv("VL_MIX_MODE");
        qunsetenv("VL_SENDMAIL_MODE");
    }
    // What the last mix run read from mailout.txt.
    QByteArray lastMixInput() const
    {
        const QByteArray all = readAll(record);
        // The last marker is searched because a resend adds a second run to the same record. The
        // marker is 11 bytes long, newline included, which is the offset used below. The newline
        // before "mix end" belongs to the end marker, so the returned bytes are just the input.
        // With no run recorded the result is empty.
        const qsizetype start = all.lastIndexOf("mix input:\n");
        if (start < 0)
            return {};
        const qsizetype end = all.indexOf("\nmix end\n", start);
        return all.mid(start + 11, end - start - 11);
    }
    int mixRuns() const { return int(readAll(record).count("mix argv:")); }
    static QString lines(std::initializer_list<const char*> lines)
    {
        QStringList all;
        for (const char* line : lines)
            all.append(QString::fromUtf8(line));
        return all.join(QLatin1Char('\n'));
    }

    // Must be declared before record, whose initial value is a path in this folder: members are
    // initialised in the order of their declaration.
    QTemporaryDir dir;
    QString record = dir.filePath(QStringLiteral("record.txt"));
    FakeMintView view;
};

// The texts below are events as the fake view records them: the kind of box, its text, then its
// buttons where there are any. Changing a wording or button in the program means changing it here.
const QString kSendQuestion =
    QStringLiteral("ask: C>Do you want to send the message with Mixmaster? [Send|Cancel]");
const QString kHeadersOk = QStringLiteral("edit: Are the Mixmaster headers OK?\n(Change before "
                                          "clicking 'OK' to send.) [OK|Terminate]");
const QString kTopLine = QStringLiteral("edit: Top line must be 'To:', 'From:', 'Chain:', or "
                                        "'Subject:'\n(Change before clicking 'OK' to send.) "
                                        "[OK|Terminate]");
const QString kFixQuestion =
    QStringLiteral("ask: Do you want to fix and send the message with Mixmaster again? [Yes|No]");
const QString kDeleteDiagnostics =
    QStringLiteral("edit: Delete diagnostic messages and fix error before clicking 'Yes' to send. "
                   "[OK|Terminate]");
// Host and port are those prepare() writes to sendmail.ini, so the two have to change together.
const QString kEchoProblem = QStringLiteral(
    "ask: C>Connection to sendmail server problem [\nmail.example.org:2525].\nWait a few "
    "seconds and click OK to try again.");

TEST_F(Sending, EveryWayOutLeavesItsFilesAndNeverTheSenderLog)
{
    struct Case
    {
        const char* name;
        // May be left empty for a case that needs no preparation; the loop tests for that before
        // calling it.
        std::function<void(FakeMintView&)> setUp;
        // One answer for each question or edit box, in order. Notices take none, which is why the
        // first two cases show a box with an empty script.
        std::deque<A::Answer> script;
        bool mailVerify;
        QStringList boxes; // every box and notice, in order
        bool mailoutLeft;
        int mixRuns;
    };
    // Handed to an answer, it edits the work area while the headers box is open, so the text no
    // longer starts with a header line when OK is taken.
    const auto notTopLine = [](FakeMintView& v) { v.text.prepend(QStringLiteral("Hello\n")); };
    // The cases follow the send from its first check to its end, each stopping one step later. For
    // example, "Terminate in the fix-and-resend loop" answers the send question, the headers and
    // the fix question with yes and the second edit box with no: four boxes, one failed mix run,
    // and mailout.txt is left. Saying no to the fix question instead removes that file.
    const Case cases[] = {
        {"empty work area",
         [](FakeMintView& v) { v.text.clear(); },
         {},
         false,
         {"notice: C*No data in window to Send."},
         false,
         0},
        {"no minted message",
         [](FakeMintView& v) { v.text = QStringLiteral("Dear friend\n") + kArmour; },
         {},
         false,
         {"notice: C*No 'Minted' PGP message in window to Send."},
         false,
         0},
        {"Cancel", {}, {A::no()}, false, {kSendQuestion}, false, 0},
        {"send headers of comments only",
         [](FakeMintView&) { writeAll(vl::sendHeadersPath(), ";To: x\r\n#Chain: a\r\n"); },
         {A::yes()},
         false,
         {kSendQuestion, "notice: Insufficient headers in SendHeaders.txt file (Must have 'To:', "
                         "'Chain:', and 'Subject:')."},
         false,
         0},
        {"Terminate at the headers",
         {},
         {A::yes(), A::no()},
         false,
         {kSendQuestion, kHeadersOk},
         false,
         0},
        {"Terminate at the top-line check",
         {},
         {A::yes(), A::yes(notTopLine), A::no()},
         false,
         {kSendQuestion, kHeadersOk, kTopLine},
         false,
         0},
        {"giving up the echo test",
         [](FakeMintView& v) {
             // Sets the standing reply, so each echo in this case would time out, unlike a queued
             // result that is used up.
             v.echo.reply = {vl::EchoReplyKind::TimedOut, {}, 0, {}};
         },
         {A::yes(), A::yes(), A::no()},
         true,
         {kSendQuestion, kHeadersOk, kEchoProblem,
          "notice: You can right click on the message window and select 'Return origional "
          "message' to return your unencrypted message."},
         true,
         0},
        {"a failed send not sent again",
         [](FakeMintView&) { qputenv("VL_MIX_MODE", "error"); },
         {A::yes(), A::yes(), A::no()},
         false,
         {kSendQuestion, kHeadersOk, kFixQuestion},
         false,
         1},
        {"Terminate in the fix-and-resend loop",
         [](FakeMintView&) { qputenv("VL_MIX_MODE", "error"); },
         {A::yes(), A::yes(), A::yes(), A::no()},
         false,
         {kSendQuestion, kHeadersOk, kFixQuestion, kDeleteDiagnostics},
         true,
         1},
        {"sent", {}, {A::yes(), A::yes()}, false, {kSendQuestion, kHeadersOk}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the log is written and before the case's own setup, as it empties the
        // log and resets files, modes and view.
        prepare();
        // An earlier session that nothing cleaned up.
        writeAll(vl::sendmailDebugLogPath(), "26/12/20 10:00:00 ** Connected. earlier\r\n");
        if (c.setUp)
            c.setUp(view);
        view.script = c.script;
        vl::MixSend(view, c.mailVerify);
        QStringList boxes;
        for (const QString& event : view.events)
            if (event.startsWith(QLatin1String("ask: ")) ||
                event.startsWith(QLatin1String("edit: ")) ||
                event.startsWith(QLatin1String("notice: ")))
                boxes.append(event);
        EXPECT_EQ(boxes, c.boxes);
        // An answer left over would mean that an expected box never came up.
        EXPECT_TRUE(view.script.empty());
        EXPECT_EQ(QFile::exists(vl::mailoutPath()), c.mailoutLeft);
        EXPECT_EQ(mixRuns(), c.mixRuns);
        // QFileInfo gives size 0 for a missing file too, so this accepts a log that was emptied as
        // well as one that was removed.
        EXPECT_EQ(QFileInfo(vl::sendmailDebugLogPath()).size(), 0) << "the sender's log stayed";
    }
}

TEST_F(Sending, NoSendIsStartedOnceTheProgramIsAskedToEnd)
{
    // The request is state of the whole process. The guard withdraws it on each way out of the
    // test, so that later tests can send again.
    const auto clear = qScopeGuard([] { vl::clearTerminationRequest(); });
    // The request arrives in the middle of the echo test, after both boxes were answered. One host
    // was asked by then, and the good reply must still not lead to a mix run.
    view.echo.during = [] { vl::requestTermination(); };
    view.script = {A::yes(), A::yes()};
    vl::MixSend(view, true);
    EXPECT_EQ(view.echo.hosts.size(), 1);
    EXPECT_EQ(mixRuns(), 0);
    EXPECT_EQ(QFileInfo(vl::sendmailDebugLogPath()).size(), 0);
}

TEST_F(Sending, ASentMessageGoesOutAsComposedAndTheWorkAreaTellsWhatHappened)
{
    // The comment, the blanks and the empty lines are there to be removed: the mix input below has
    // three tight header lines and one empty line before the armour.
    writeAll(vl::sendHeadersPath(), "; headers\r\n  To: send@nym.test  \r\n\r\n\r\n"
                                    "Chain: alpha,beta\r\nSubject: s\r\n");
    view.text =
        QStringLiteral("-----BEGIN PGP MESSAGE-----  \n\n\n\nhF4D\n-----END PGP MESSAGE-----\n");
    view.script = {A::yes(), A::yes()};
    vl::MixSend(view, true);

    // Lines end in CRLF although the work area uses plain newlines. The four newlines after the
    // BEGIN line become one empty line, and the newline that ends the work area text yields the
    // empty line at the end.
    EXPECT_EQ(lastMixInput(),
              QByteArray("To: send@nym.test\r\nChain: alpha,beta\r\nSubject: s\r\n\r\n"
                         "-----BEGIN PGP MESSAGE-----\r\n\r\nhF4D\r\n-----END PGP MESSAGE-----\r\n"
                         "\r\n"));
    EXPECT_EQ(view.echo.hosts, QStringList{QStringLiteral("mail.example.org")});
    EXPECT_EQ(view.echo.timeouts, QList<int>{5000});
    // The whole text is compared to pin down the order: echo result, mix output, the sender's log,
    // then the outcome with its time. This works because the clock is fixed in these tests.
    EXPECT_EQ(view.text,
              lines({"Pinging sendmail server for availability...",
                     "Response from host 127.0.0.1 in 3 millisec.", "", "",
                     "Mixmaster preparing to send - stand by...", "Chain: alpha,beta",
                     "Mail delivered to mail.example.org:2525", "Message sent.",
                     "Connecting to mail.example.org:2525", "Connected.", "250 2.1.0 Ok",
                     "Disconnecting", "Disconnected.", "", "Message sent 12/21/2026 09:05:07"}));
    EXPECT_FALSE(QFile::exists(vl::mailoutPath()));
}

TEST_F(Sending, EachStandInOutcomeIsJudgedAsSentOrNotSent)
{
    struct Case
    {
        const char* mixMode;
        const char* senderMode;
        bool sent;
    };
    // A mix run in "send" mode is not enough: with "hostnotfound" or "refused" from the mail
    // sender the message still counts as not sent. One pair out of nine is a success.
    const Case cases[] = {
        {"send", "ok", true},    {"send", "hostnotfound", false}, {"send", "refused", false},
        {"error", "ok", false},  {"error-exit0", "ok", false},    {"exception", "ok", false},
        {"nopath", "ok", false}, {"exit", "ok", false},           {"crash", "ok", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mixMode) + "/" + c.senderMode);
        prepare();
        qputenv("VL_MIX_MODE", c.mixMode);
        qputenv("VL_SENDMAIL_MODE", c.senderMode);
        // The two answers cover the send question and the headers. A failure brings one more
        // question, whether to fix and send again, and the answer no ends the send.
        view.script = {A::yes(), A::yes()};
        if (!c.sent)
            view.script.push_back(A::no());
        vl::MixSend(view, false);
        EXPECT_TRUE(view.script.empty());
        const QStringList shown = view.text.split(QLatin1Char('\n'));
        EXPECT_EQ(shown.first(), QStringLiteral("Mixmaster preparing to send - stand by..."));
        if (c.sent) {
            EXPECT_EQ(shown.last(), QStringLiteral("Message sent 12/21/2026 09:05:07"));
        } else {
            // Searched anywhere in the text, since after a failure the message is put back below
            // this line and it can't be the last one.
            EXPECT_TRUE(
                shown.contains(QStringLiteral("Error - message not sent 12/21/2026 09:05:07")))
                << view.text.toStdString();
            // Below the diagnostics: the message as mailout.txt held it.
            EXPECT_TRUE(view.text.endsWith(QStringLiteral("\n\nTo: send@nym.test\nChain: "
                                                          "alpha,beta\nSubject: s\n\n") +
                                           kArmour))
                << view.text.toStdString();
        }
        EXPECT_FALSE(QFile::exists(vl::mailoutPath()));
    }
    // No mix at all, or a file that is no program: not sent, and the work area names the program
    // and says which.
    struct Missing
    {
        const char* name;
        QByteArray file; // empty: no file at all
        QString said;
    };
    const Missing missing[] = {
        {"not installed",
         {},
         QStringLiteral("Mixmaster not found: ") + vl::mixProgram() +
             QStringLiteral(" is missing.  Install Mixmaster there (Mixmaster/mix in the program "
                            "folder).")},
        {"not executable", "not a program",
         QStringLiteral("Mixmaster cannot be run: ") + vl::mixProgram() +
             QStringLiteral(" is not an executable program.")},
    };
    for (const Missing& m : missing) {
        prepare();
        QFile::remove(vl::mixProgram());
        if (!m.file.isEmpty())
            writeAll(vl::mixProgram(), m.file);
        view.script = {A::yes(), A::yes(), A::no()};
        vl::MixSend(view, false);
        EXPECT_TRUE(
            view.text.startsWith(QStringLiteral("Mixmaster preparing to send - stand by...\n") +
                                 m.said + QStringLiteral("\nError - message not sent ")))
            << m.name << ": " << view.text.toStdString();
        // Asked while the program file is still in the state of this case, because the text
        // depends on whether a file is there.
        EXPECT_EQ(vl::mixNotStartedText(), m.said) << m.name;
    }
}

TEST_F(Sending, EachEchoOutcomeDecidesWhetherTheSendGoesOn)
{
    using K = vl::EchoReplyKind;
    struct Case
    {
        const char* name;
        vl::EchoResult result;
        QString line;
    };
    const Case cases[] = {
        {"timed out", {K::TimedOut, {}, 0, {}}, "Timed out."},
        {"unreachable",
         {K::Unreachable, "10.0.0.1", 0, {}},
         "Host 10.0.0.1 reports destination network unreachable."},
        {"not sent at all", {K::Error, {}, 0, "no host"}, "Unknown error."},
        {"another report", {K::Other, "10.0.0.1", 0, {}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare();
        // A queued result is used up by the first echo. The second falls back to the view's usual
        // reply, which is a good one.
        view.echo.results = {c.result};
        // Captured while the question is open, because the retry replaces the failed echo's lines
        // and they can't be seen in the final text.
        QString shownAtQuestion;
        // The question is asked once; "OK" tries again, and the mail server answers then.
        view.script = {A::yes(), A::yes(),
                       A::yes([&](FakeMintView& v) { shownAtQuestion = v.text; })};
        vl::MixSend(view, true);
        EXPECT_EQ(shownAtQuestion, lines({"Pinging sendmail server for availability..."}) +
                                       QLatin1Char('\n') + c.line +
                                       QStringLiteral("\n\n\nSendmail server connection problem."));
        // The two are the send question and the connection problem; the headers box is recorded as
        // an edit and doesn't count here.
        EXPECT_EQ(view.only(QStringLiteral("ask")).size(), 2);
        EXPECT_EQ(view.echo.hosts.size(), 2);
        EXPECT_EQ(mixRuns(), 1);
        EXPECT_TRUE(view.text.startsWith(
            QStringLiteral("Pinging sendmail server for availability...\nResponse from host")));
    }
}

TEST_F(Sending, AnInvalidPortIsToldAndAMissingIniLeavesNoHostToEcho)
{
    writeAll(vl::sendmailIniPath(), "smtp_server=h\r\nsmtp_port=25\r\nsmtp_port=x25\r\n");
    vl::EchoTarget target;
    // The reply line is the return value, while host and port come back through target. "x25" is
    // refused and told in a notice, and the earlier 25 is still used.
    EXPECT_EQ(vl::PingSmtpServer(view, target),
              QStringLiteral("Response from host 127.0.0.1 in 3 millisec."));
    EXPECT_EQ(view.only(QStringLiteral("notice")),
              QStringList{QStringLiteral("C*Invalid 'smtp_port=' in sendmail.ini file.")});
    EXPECT_EQ(target.host, QStringLiteral("h"));
    EXPECT_EQ(target.port, 25);

    QFile::remove(vl::sendmailIniPath());
    view.echo.reply = {vl::EchoReplyKind::Error, {}, 0, QStringLiteral("no host")};
    EXPECT_EQ(vl::PingSmtpServer(view, target), QStringLiteral("Unknown error."));
    // The echo is attempted even with no host, and the failure comes from its reply. The port is 0
    // again, so nothing from the first call stays in the reused target.
    EXPECT_EQ(view.echo.hosts.last(), QString());
    EXPECT_EQ(target.port, 0);
}

TEST_F(Sending, AResendTakesTheWorkAreaAsTheUserLeftIt)
{
    qputenv("VL_MIX_MODE", "error");
    // Cuts everything above the first header, as a user would, and adds a line to show that the
    // resend reads the edited text and not the old mailout.txt. Unsetting the mode here, between
    // the two runs, lets the second one succeed.
    const auto keepOnlyTheMessageAndANote = [](FakeMintView& v) {
        v.text = v.text.mid(v.text.indexOf(QLatin1String("To: send@nym.test"))) +
                 QStringLiteral("\nleft by the user");
        qunsetenv("VL_MIX_MODE");
    };
    // The user forgets to delete the diagnostics at first: the top-line check catches it.
    view.script = {A::yes(), A::yes(), A::yes(), A::yes(), A::yes(keepOnlyTheMessageAndANote)};
    vl::MixSend(view, false);
    EXPECT_EQ(view.events.filter(QStringLiteral("edit: ")),
              (QStringList{kHeadersOk, kDeleteDiagnostics, kTopLine}));
    EXPECT_EQ(mixRuns(), 2);
    EXPECT_TRUE(lastMixInput().endsWith("-----END PGP MESSAGE-----\r\nleft by the user\r\n"))
        << lastMixInput().toStdString();
    EXPECT_TRUE(view.text.endsWith(QStringLiteral("Message sent 12/21/2026 09:05:07")));
    EXPECT_FALSE(QFile::exists(vl::mailoutPath()));
}

} // namespace
