/*
 * Drives the start-up sequence of the main window against a fake host and compares the recorded
 * events. FormActivate asks the host for settings and calls it for each action; FakeHost answers
 * from plain fields and appends a short text per action, so a test can check order, notices and
 * omissions. The fixture lays out a real program folder, because the Stunnel files and the trusted
 * key are read from disk, and it records pauses instead of sleeping. A test usually starts from
 * the healthy defaults and changes what it is about.
 */
#include "pause.h"
#include "qt_printers.h"
#include "small_filesystem.h"
#include "startup/first_activation.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Makes the parent folders first, so a test can name a path in a folder that does not exist yet.
// The assertion returns from this helper alone; the calling test goes on with a failure recorded.
void writeAll(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// An empty path is refused too, as are blanks, quotes, shell characters, line breaks and
// backslashes. The accented letter shows that being a letter is not enough: it has to be an ASCII
// one.
TEST(ValidPathChars, AcceptsOnlyPortableFileNameCharactersAndSlashes)
{
    for (const char* ok : {"/opt/vesperline/", "/home/u/Vesper-line_2.1/", "a"})
        EXPECT_TRUE(vl::ValidPathChars(QString::fromLatin1(ok))) << ok;
    for (const char* bad : {"", "/home/u/my programs/", "/tmp/a$b/", "/tmp/a'b/", "C:\\x\\",
                            "/tmp/a;b/", "/tmp/a\nb/"})
        EXPECT_FALSE(vl::ValidPathChars(QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(vl::ValidPathChars(QStringLiteral("/tmp/caf\u00e9/")));
}

TEST(ReadFirstLine, TellsAMissingFileFromAnEmptyOneAndStopsAtAnyLineEnd)
{
    QTemporaryDir dir;
    // The two special results are plain strings: "EOF" for a file without a byte, "NoFile" for a
    // path that cannot be read as a file, a folder included. A blank first line gives an empty
    // string instead, so it stays distinct from an empty file.
    const struct
    {
        const char* content;
        const char* first;
    } cases[] = {{"-----BEGIN PGP\r\nrest\r\n", "-----BEGIN PGP"},
                 {"unix line\nrest", "unix line"},
                 {"old mac\rrest", "old mac"},
                 {"\r\nsecond", ""},
                 {"no line end", "no line end"},
                 {"", "EOF"}};
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("k.asc"));
        writeAll(path, c.content);
        EXPECT_EQ(vl::ReadFirstLine(path), QString::fromLatin1(c.first)) << c.content;
    }
    EXPECT_EQ(vl::ReadFirstLine(dir.filePath(QStringLiteral("none"))), QStringLiteral("NoFile"));
    EXPECT_EQ(vl::ReadFirstLine(dir.path()), QStringLiteral("NoFile"));
}

// Counting from 1, the id starts at the ninth character. An 11-character line therefore yields the
// three characters that are left, and a line of five yields an empty string rather than an error.
TEST(TrustedKeyId, IsCharacters9To16OfTheFirstLine)
{
    EXPECT_EQ(vl::trustedKeyIdFromFirstLine(QStringLiteral("12345678DEADBEEF")),
              QStringLiteral("DEADBEEF"));
    EXPECT_EQ(vl::trustedKeyIdFromFirstLine(QStringLiteral("12345678DEADBEEF and more")),
              QStringLiteral("DEADBEEF"));
    EXPECT_EQ(vl::trustedKeyIdFromFirstLine(QStringLiteral("12345678DEA")), QStringLiteral("DEA"));
    EXPECT_EQ(vl::trustedKeyIdFromFirstLine(QStringLiteral("short")), QString());
}

// The main window and the operations the first activation calls, recording what happens.
class FakeHost : public vl::FirstActivationHost
{
public:
    // The folder has to end in a slash, because the paths below are made by plain concatenation.
    explicit FakeHost(const QString& folder) : folder_(folder) {}

    // The fields after this list describe a healthy start with the tunnel on and a server set, so
    // a test that changes nothing gets a full run up to the connection.
    QStringList events;
    bool activated = false;
    bool isBusy = false;
    bool failed = false;
    bool offline = false;
    QString server = QStringLiteral("127.0.0.1");
    int serverPort = 1119;
    bool tunnel = true;
    QString paramFile = QStringLiteral("rec-nntps.cfg");
    QString keyName = QStringLiteral("nym");
    bool subjectEmpty = false;
    QString keyFound = QStringLiteral("0A1B2C3D");
    bool userPaths = false;
    bool pathsComplete = true;
    bool sessionPassphrase = false;
    bool throwKeyIds = true;
    QString trustedKeyId;
    // First stands for the "No" button of the wizard offer and Second for "Setup", in the order in
    // which ask receives the labels.
    vl::BoxAnswer wizardAnswer = vl::BoxAnswer::First;
    bool wizardFails = false;
    bool keysOk = true;
    bool addressFileReadable = true;
    vl::StunnelStart stunnelResult = vl::StunnelStart::Running;

    bool activatedOnce() const override { return activated; }
    void setActivatedOnce() override { activated = true; }
    bool busy() const override { return isBusy; }
    bool startupFailed() const override { return failed; }
    // Records an event besides setting the flag, so a test can tell at which point the start-up
    // was declared failed.
    void setStartupFailed() override
    {
        failed = true;
        events << QStringLiteral("failed");
    }
    bool offlineStart() const override { return offline; }
    int stunnelDelayMs() const override { return 1000; }
    QString programFolder() const override { return folder_; }
    QString serverName() const override { return server; }
    int port() const override { return serverPort; }
    bool useStunnel() const override { return tunnel; }
    QString stunnelExePath() const override { return folder_ + QStringLiteral("Stunnel/stunnel"); }
    // Built anew from paramFile on each call, so a test that changes the name also changes the
    // file that is looked for.
    QString stunnelConfPath() const override
    {
        return folder_ + QStringLiteral("Stunnel/") + paramFile;
    }
    QString stunnelParamFile() const override { return paramFile; }
    void setStunnelParamFile(const QString& text) override { paramFile = text; }
    QString usersPublicKeys() const override { return keyName; }
    bool secretSubjectEmpty() const override { return subjectEmpty; }
    QString userKeyFound() const override { return keyFound; }
    bool userDefGpgPaths() const override { return userPaths; }
    bool gpgPathsComplete() const override { return pathsComplete; }
    bool sessionPassphraseOn() const override { return sessionPassphrase; }
    bool throwKeyIdOn() const override { return throwKeyIds; }
    QString nymServerDomain() const override { return QStringLiteral("nym.example"); }
    void setTrustedKeyId(const QString& id) override { trustedKeyId = id; }
    void FixMixCfgSendmail() override { events << QStringLiteral("mixcfg"); }
    void restoreWindowPosition() override { events << QStringLiteral("position"); }
    void showStatus(const QString& text) override { events << QStringLiteral("status:") + text; }
    void hideStatus() override { events << QStringLiteral("hide"); }
    // The two digits are keepPanel and disable: "buttons:01" means disabled, "buttons:00" means
    // enabled again.
    void TempDisableBtns(bool keepPanel, bool disable) override
    {
        events << QStringLiteral("buttons:%1%2").arg(int(keepPanel)).arg(int(disable));
    }
    void clearGridSelection() override { events << QStringLiteral("grid"); }
    void focusNextControl() override { events << QStringLiteral("tab"); }
    void notice(const QString& text, const QString&, const QString&) override
    {
        events << QStringLiteral("notice:") + text;
    }
    // The text is appended after the labels are filled in, so a percent sign in it cannot be taken
    // for a placeholder. The answer comes from wizardAnswer whatever is asked.
    vl::BoxAnswer ask(const QString& text, const QString& first, const QString& second) override
    {
        events << QStringLiteral("ask:%1/%2:").arg(first, second) + text;
        return wizardAnswer;
    }
    void noteNonModal(const QString& text) override { events << QStringLiteral("note:") + text; }
    void endProgramNow() override { events << QStringLiteral("end"); }
    vl::StunnelStart startStunnel() override
    {
        events << QStringLiteral("stunnel");
        return stunnelResult;
    }
    // A failing wizard sets the flag directly, without the "failed" event, so the caller has to
    // look at startupFailed() after it returns.
    void NymSetupWizard() override
    {
        events << QStringLiteral("wizard");
        if (wizardFails)
            failed = true;
    }
    bool AcquireGpgKeys() override
    {
        events << QStringLiteral("keys");
        return keysOk;
    }
    bool buildMenusAndControls() override
    {
        events << QStringLiteral("menus");
        return addressFileReadable;
    }
    void selectSingleKeyName() override { events << QStringLiteral("keyname"); }
    void AskSessionPassphrase() override { events << QStringLiteral("passphrase"); }
    void showKeyIdWarningStrip() override { events << QStringLiteral("strip"); }
    void IdNNTP1StartRetrieveRtn() override { events << QStringLiteral("connect"); }

private:
    QString folder_;
};

class FirstActivation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The previous pause function is kept and put back in TearDown, because this one captures
        // the fixture and must not outlive it.
        previousPause_ = vl::setPauseFunction([this](int ms) { pauses.push_back(ms); });
        folder = dir.path() + QLatin1Char('/');
        layOut();
    }
    void TearDown() override { vl::setPauseFunction(previousPause_); }

    // A program folder with everything the start-up needs.
    void layOut()
    {
        writeAll(folder + QStringLiteral("Stunnel/stunnel"), "#!/bin/sh\n");
        writeAll(folder + QStringLiteral("Stunnel/rec-nntps.cfg"), "foreground = yes\n");
        writeAll(folder + QStringLiteral("System/trustedkey.asc"), "12345678DEADBEEF\r\n");
        // A log left by an earlier case would otherwise find its way into the Stunnel notice of a
        // later one.
        QFile::remove(folder + QStringLiteral("Stunnel/stunnel.log"));
    }

    // The events after the key listing, where the checks and the connection happen.
    static QStringList after(const QStringList& events, const QString& marker)
    {
        // If the marker is missing, indexOf gives -1 and the whole list is returned, so the
        // comparison fails and shows what did happen.
        return events.mid(events.indexOf(marker) + 1);
    }

    QTemporaryDir dir;
    QString folder;
    std::vector<int> pauses;

private:
    vl::PauseFunction previousPause_;
};

// A read-only folder would otherwise show itself as files and keys that seem to be missing.
TEST(FirstActivationFolder, AProgramFolderThatCannotBeWrittenIsSaidSoAndEndsTheStartUp)
{
    vl::test::SmallFilesystem fs;
    ASSERT_TRUE(fs.valid());
    if (!fs.canMakeReadOnly())
        GTEST_SKIP() << "root without the right to mount: write bits do not stop it";
    const QString folder = fs.path() + QLatin1Char('/');
    // The key has to be written before the file system turns read-only. With it in place, the
    // notice cannot come from a missing key file.
    writeAll(folder + QStringLiteral("System/trustedkey.asc"), "12345678DEADBEEF\r\n");
    fs.makeReadOnly();
    FakeHost host(folder);
    vl::FormActivate(host);
    // The size is asserted first because the next check indexes the list. Three events also mean
    // that the run ended at the folder, before Stunnel or the keys were touched.
    ASSERT_EQ(host.events.size(), 3) << host.events.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(host.events[0].startsWith(QStringLiteral("notice:The folder ") + fs.path() +
                                          QStringLiteral(" cannot be written (")))
        << host.events[0].toStdString();
    EXPECT_EQ(host.events.mid(1),
              (QStringList{QStringLiteral("failed"), QStringLiteral("buttons:01")}));
}

TEST_F(FirstActivation, AHealthyStartRunsEveryStepInOrderAndConnects)
{
    FakeHost host(folder);
    // The passphrase prompt is off by default; switching it on makes the expected list cover that
    // step as well.
    host.sessionPassphrase = true;
    vl::FormActivate(host);
    // Stunnel comes up before the parameters are checked, and the connection waits until the keys,
    // the menus and the passphrase are done. The buttons are enabled after that. No key-id strip
    // appears, because throwKeyIds is on.
    EXPECT_EQ(host.events,
              (QStringList{"position", "mixcfg", "status:Starting Stunnel...", "stunnel", "hide",
                           "status:Checking parameters...", "keys", "menus", "keyname",
                           "passphrase", "connect", "tab", "buttons:00", "grid"}));
    EXPECT_EQ(pauses, (std::vector<int>{2000, 2000}));
    EXPECT_FALSE(host.failed);
    // Characters 9 to 16 of the first line in the laid-out key file, 12345678DEADBEEF, so the
    // value has travelled from the file to the host.
    EXPECT_EQ(host.trustedKeyId, QStringLiteral("DEADBEEF"));
}

TEST_F(FirstActivation, AnOfflineStartStillChecksButShowsBypassedInsteadOfConnecting)
{
    FakeHost host(folder);
    host.offline = true;
    // Adds the warning strip and its note, which shows that the later checks still run without a
    // connection.
    host.throwKeyIds = false;
    vl::FormActivate(host);
    // The tail holds no "connect" and no "buttons:00". The passphrase is missing as well, because
    // its setting keeps the default of off.
    EXPECT_EQ(after(host.events, QStringLiteral("keyname")),
              (QStringList{"strip",
                           "note:Note: 'Throw Key ID' not checked.  Key ID will be present "
                           "within encrypted message blocks.",
                           "status:No connection - bypassed!", "grid"}));
    EXPECT_FALSE(host.failed);
}

TEST_F(FirstActivation, AFolderWithABlankEndsTheProgramAfterTheNotice)
{
    QDir().mkpath(folder + QStringLiteral("my folder"));
    // The folder exists, so the blank in its name is what stops the run. Neither the window
    // position nor Stunnel is reached.
    FakeHost host(folder + QStringLiteral("my folder/"));
    vl::FormActivate(host);
    EXPECT_EQ(host.events, (QStringList{QStringLiteral("notice:") + vl::kBadFolderText, "end"}));
    // The activation counts as done even though the program is ending, so another activation would
    // not go through the start-up again.
    EXPECT_TRUE(host.activated);
}

struct FailureCase
{
    const char* what;
    // Receives both the host and the folder, so a case can break a setting, a file on disk or
    // both.
    std::function<void(FakeHost&, const QString& folder)> arrange;
    QString notice; // empty: the step fails without a box of its own
};

TEST_F(FirstActivation, EveryFailedStepLeavesTheButtonsDisabledWithItsNotice)
{
    const QString trusted = QStringLiteral("System/trustedkey.asc");
    const std::vector<FailureCase> cases{
        {"Stunnel program missing",
         [](FakeHost&, const QString& p) { QFile::remove(p + QStringLiteral("Stunnel/stunnel")); },
         QString::fromLatin1(vl::kStunnelFilesMissingText)},
        {"Stunnel configuration missing",
         [](FakeHost& h, const QString&) { h.paramFile = QStringLiteral("other.cfg"); },
         QString::fromLatin1(vl::kStunnelFilesMissingText)},
        {"Stunnel exits at once",
         [](FakeHost& h, const QString&) { h.stunnelResult = vl::StunnelStart::ExitedAtOnce; },
         QString::fromLatin1(vl::kStunnelEndedText)},
        {"Stunnel exits at once, its log says why",
         [](FakeHost& h, const QString& p) {
             h.stunnelResult = vl::StunnelStart::ExitedAtOnce;
             // The expected notice shows how the log is used: lines marked "[ ]" are left out,
             // lines marked "[.]" or "[!]" are kept without their marker. The two kept lines are
             // joined by one carriage return and set off from the standard text by two.
             writeAll(p + QStringLiteral("Stunnel/stunnel.log"),
                      "[ ] Binding service [nntps]\n"
                      "[.] Binding service [nntps] to 127.0.0.1:1119: Address already in use "
                      "(98)\n"
                      "[!] Binding service [nntps] failed\n"
                      "[ ] Unbinding service [nntps]\n");
         },
         QString::fromLatin1(vl::kStunnelEndedText) +
             QStringLiteral("\r\rStunnel: Binding service [nntps] to 127.0.0.1:1119: Address "
                            "already in use (98)\rBinding service [nntps] failed")},
        {"trusted key missing",
         [trusted](FakeHost&, const QString& p) { QFile::remove(p + trusted); },
         folder + trusted + QStringLiteral(" file or data is missing! [NoFile]")},
        {"trusted key empty", [trusted](FakeHost&, const QString& p) { writeAll(p + trusted, ""); },
         folder + trusted + QStringLiteral(" file or data is missing! [EOF]")},
        {"user key not among GnuPG's keys", [](FakeHost& h, const QString&) { h.keyFound.clear(); },
         QString::fromLatin1(vl::kUserKeyNotFoundText)},
        {"user-defined GnuPG paths incomplete",
         [](FakeHost& h, const QString&) {
             h.userPaths = true;
             h.pathsComplete = false;
         },
         QString::fromLatin1(vl::kGpgPathsText)},
    };
    for (const FailureCase& c : cases) {
        // Puts back the files that the case before removed, emptied or added, so one case cannot
        // cause the failure of the next.
        layOut();
        FakeHost host(folder);
        // Runs on a host that is already built, so the case overrides its defaults just before the
        // start-up reads them.
        c.arrange(host, folder);
        vl::FormActivate(host);
        EXPECT_TRUE(host.failed) << c.what;
        EXPECT_TRUE(host.events.contains(QStringLiteral("notice:") + c.notice))
            << c.what << "\n"
            << host.events.join(QLatin1Char('\n')).toStdString();
        // The notice may stand anywhere in the list, but disabling the buttons has to be the last
        // thing that happens.
        EXPECT_EQ(host.events.last(), QStringLiteral("buttons:01")) << c.what;
        EXPECT_FALSE(host.events.contains(QStringLiteral("connect"))) << c.what;
    }
}

TEST_F(FirstActivation, AnUnreadableAddressFileEndsTheStartUpBeforeThePromptAndTheConnection)
{
    FakeHost host(folder);
    host.addressFileReadable = false;
    // Both settings would add events after the menus if the start-up went on: the passphrase
    // prompt here and the key-id note from the next line. Their absence below therefore means
    // something.
    host.sessionPassphrase = true;
    host.throwKeyIds = false;
    vl::FormActivate(host);
    // Nothing after the menus: no prompt, no key-id note, no connection.
    EXPECT_EQ(host.events.mid(host.events.indexOf(QStringLiteral("menus"))),
              (QStringList{"menus", "failed", "buttons:01"}))
        << host.events.join(QLatin1Char('\n')).toStdString();
}

TEST_F(FirstActivation, NoServerOrPortFailsSilentlyAndMarksTheEmptyStunnelField)
{
    // The first round clears the server name, the second sets the port to 0; either alone must be
    // enough to fail. The tunnel stays switched on, so the missing start message shows that
    // Stunnel is not even tried.
    for (const bool noServer : {true, false}) {
        FakeHost host(folder);
        if (noServer)
            host.server.clear();
        else
            host.serverPort = 0;
        host.paramFile.clear();
        vl::FormActivate(host);
        EXPECT_TRUE(host.failed);
        EXPECT_FALSE(host.events.contains(QStringLiteral("status:Starting Stunnel...")));
        EXPECT_TRUE(host.events.filter(QStringLiteral("notice:")).isEmpty());
        // The empty field is filled with this text through setStunnelParamFile, which makes the
        // gap visible without a box.
        EXPECT_EQ(host.paramFile, QStringLiteral("filename missing"));
        EXPECT_EQ(host.events.last(), QStringLiteral("buttons:01"));
    }
}

TEST_F(FirstActivation, WithTheTunnelUntickedNoStunnelIsStartedAndTheStartGoesOn)
{
    FakeHost host(folder);
    host.tunnel = false;
    vl::FormActivate(host);
    // contains compares whole entries, so this looks for the start call itself and not for a
    // status text that mentions Stunnel.
    EXPECT_FALSE(host.events.contains(QStringLiteral("stunnel")));
    EXPECT_TRUE(host.events.contains(QStringLiteral("connect")));
    EXPECT_FALSE(host.failed);
}

TEST_F(FirstActivation, TheWizardOfferDeclinedOrClosedFailsWithoutAFurtherBox)
{
    // Closing the box has to count as declining it, so both answers must give the same events.
    for (const vl::BoxAnswer answer : {vl::BoxAnswer::First, vl::BoxAnswer::Closed}) {
        FakeHost host(folder);
        host.keyName.clear();
        host.wizardAnswer = answer;
        vl::FormActivate(host);
        EXPECT_TRUE(host.failed);
        // The buttons are disabled before the question is asked, and "failed" is the last event.
        // The key listing is therefore not reached after a refusal.
        EXPECT_EQ(after(host.events, QStringLiteral("hide")),
                  (QStringList{"buttons:01",
                               QStringLiteral("ask:No/Setup:") +
                                   vl::wizardOfferText(QStringLiteral("nym.example")),
                               "failed"}));
    }
}

TEST_F(FirstActivation, SetupRunsTheWizardAndItsFailureEndsTheStartUp)
{
    for (const bool wizardFails : {false, true}) {
        FakeHost host(folder);
        // An empty subject brings up the offer just as an empty key name does in the test above.
        // The fake wizard leaves it empty, which is what makes the later check fail even when the
        // wizard succeeds.
        host.subjectEmpty = true;
        host.wizardAnswer = vl::BoxAnswer::Second;
        host.wizardFails = wizardFails;
        vl::FormActivate(host);
        EXPECT_TRUE(host.events.contains(QStringLiteral("wizard")));
        // A failed wizard must stop the run before the key listing; a successful one lets it go
        // on.
        EXPECT_EQ(host.events.contains(QStringLiteral("keys")), !wizardFails);
        // A wizard that left the subject empty fails the later check with its notice.
        if (!wizardFails) {
            EXPECT_TRUE(host.events.contains(QStringLiteral("notice:") + vl::kSubjectMissingText));
        }
        EXPECT_TRUE(host.failed);
        EXPECT_EQ(host.events.last(), QStringLiteral("buttons:01"));
    }
}

TEST_F(FirstActivation, AFailedKeyListingEndsTheStartUpAndLeavesItsReportToIt)
{
    FakeHost host(folder);
    host.keysOk = false;
    vl::FormActivate(host);
    EXPECT_TRUE(host.failed);
    // The run stops right at "failed", with no "buttons:01" after it. No notice may be recorded
    // here, since a second box would come on top of the listing's own report.
    EXPECT_EQ(host.events.last(), QStringLiteral("failed"));
    EXPECT_EQ(host.events.filter(QStringLiteral("notice:")), QStringList());
}

TEST_F(FirstActivation, LaterActivationsOnlyBringTheButtonsBackUnlessAnOperationRuns)
{
    FakeHost host(folder);
    // With the flag set beforehand, the checks are skipped although this host has not been through
    // a start-up.
    host.activated = true;
    vl::FormActivate(host);
    EXPECT_EQ(host.events, (QStringList{"buttons:00", "grid"}));

    host.events.clear();
    // While an operation runs, a further activation must leave the buttons and the grid selection
    // as they are.
    host.isBusy = true;
    vl::FormActivate(host);
    EXPECT_TRUE(host.events.isEmpty());
}

} // namespace
