/*
 * Checks how gpg and its key rings are found: from lines of a parameter file, from a registered
 * program value, and at start-up through a real form. The fixture makes a temporary folder the
 * program folder, so that "./" paths resolve to files the tests create or remove. The locating
 * functions fill a ParamSettings and a GpgOptions and return their failures as a list, which the
 * start-up test then meets again as notices. The last test follows such options into the settings
 * that gpg is run with.
 */
#include "credential_store.h"
#include "gpg/gpg_locator.h"
#include "startup/program_folder.h"
#include "ui/gpg_startup.h"
#include "ui/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vl {

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in vl itself; inside
// the unnamed namespace below it would not be found.
void PrintTo(const GpgCheckFailure& f, std::ostream* os)
{
    *os << (f.gnupgNotAvailable ? "[N/A] " : "") << f.message.toStdString();
}

namespace {

// These three failures carry the "not available" flag. The installed-without-path failure checked
// further down has it false, so comparing the text alone would not be enough.
const GpgCheckFailure kNoGpg{QLatin1String(kGpgPathNotFoundText), true};
const GpgCheckFailure kNoPub{QLatin1String(kGpgPublicKeyNotFoundText), true};
const GpgCheckFailure kNoSec{QLatin1String(kGpgSecretKeyNotFoundText), true};

// Gives a test a program folder holding an empty gpg, a public ring pubring.kbx and a secret ring
// secring.gpg. A test makes something missing by naming another file or by removing one of these.
class UserDefinedGpgPaths : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Has to come before touch() and p(), which build their paths from programFolder().
        setProgramFolder(dir.path());
        QDir(dir.path()).mkpath(QStringLiteral("GnuPG"));
        for (const char* name : {"GnuPG/gpg", "GnuPG/pubring.kbx", "GnuPG/secring.gpg"})
            touch(QLatin1String(name));
    }
    void touch(const QString& name)
    {
        // The name is appended without a separator, so programFolder() must end in one even though
        // dir.path() was set without it.
        QFile f(programFolder() + name);
        // Opening for writing is what creates the file, and the QFile destructor closes it. A
        // failed ASSERT here leaves touch() but not its caller.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString p(const char* name) const { return programFolder() + QLatin1String(name); }

    // Deletes the folder together with the fixture. The program folder is not set back, so a test
    // that depends on it has to set its own.
    QTemporaryDir dir;
};

TEST_F(UserDefinedGpgPaths, EachMissingFileIsOneFailureInFileOrder)
{
    struct Case
    {
        const char* name;
        QStringList lines;
        QList<GpgCheckFailure> failures;
        // True in the cases where the public ring exists and its line comes before that of the
        // secret ring. A missing program makes no difference to it.
        bool keyringOption;
    };
    // Files are missing because SetUp made other names: gpg but not gpg.exe, pubring.kbx but not
    // pubring.gpg. In the last case the lines point into ./x, which does not exist, so reading one
    // of them would show up as a failure.
    const Case cases[] = {
        {"all three there",
         {"gnupgpath=./GnuPG/gpg", "pubkeyringpath=./GnuPG/pubring.kbx",
          "seckeyringpath=./GnuPG/secring.gpg"},
         {},
         true},
        {"the program missing",
         {"gnupgpath=./GnuPG/gpg.exe", "pubkeyringpath=./GnuPG/pubring.kbx",
          "seckeyringpath=./GnuPG/secring.gpg"},
         {kNoGpg},
         true},
        {"the public ring missing",
         {"gnupgpath=./GnuPG/gpg", "pubkeyringpath=./GnuPG/pubring.gpg",
          "seckeyringpath=./GnuPG/secring.gpg"},
         {kNoPub},
         false},
        {"all three missing, in the order of the lines",
         {"seckeyringpath=./x/secring.gpg", "gnupgpath=./x/gpg", "pubkeyringpath=./x/pubring.gpg"},
         {kNoSec, kNoGpg, kNoPub},
         false},
        {"the secret ring before the public one: no key-ring option",
         {"gnupgpath=./GnuPG/gpg", "seckeyringpath=./GnuPG/secring.gpg",
          "pubkeyringpath=./GnuPG/pubring.kbx"},
         {},
         false},
        {"keys not at the first character and absent lines are not looked at",
         {" gnupgpath=./x/gpg", "#pubkeyringpath=./x/p", "GNUPGPATH=./x/gpg"},
         {},
         false},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so that a key-ring option set by one case cannot be taken for the
        // result of the next.
        ParamSettings settings;
        GpgOptions gpg;
        EXPECT_EQ(locateUserDefinedGpg(c.lines, settings, gpg), c.failures) << c.name;
        if (c.keyringOption)
            EXPECT_EQ(gpg.GpgKeyringOpts,
                      (QStringList{"--no-default-keyring", "--keyring", p("GnuPG/pubring.kbx")}))
                << c.name;
        else
            EXPECT_TRUE(gpg.GpgKeyringOpts.isEmpty()) << c.name;
    }
}

TEST_F(UserDefinedGpgPaths, PathsAreExpandedAndASecretRingMigratedByGpgStillCounts)
{
    // With the file gone, the first call must report the secret ring. The second call gets the
    // same lines and passes because private-keys-v1.d, where newer GnuPG keeps secret keys, now
    // stands beside the missing file.
    QFile::remove(p("GnuPG/secring.gpg"));
    ParamSettings settings;
    GpgOptions gpg;
    const QStringList lines{"gnupgpath=./GnuPG/gpg", "pubkeyringpath=GnuPG/pubring.kbx",
                            "seckeyringpath=./GnuPG/secring.gpg"};
    EXPECT_EQ(locateUserDefinedGpg(lines, settings, gpg), QList<GpgCheckFailure>{kNoSec});

    QDir(programFolder()).mkpath(QStringLiteral("GnuPG/private-keys-v1.d"));
    EXPECT_TRUE(locateUserDefinedGpg(lines, settings, gpg).isEmpty());
    EXPECT_EQ(settings.GpgExePath, p("GnuPG/gpg"));
    // Without a leading "./" the path is stored as written, while the two "./" paths above and
    // below are stored in full.
    EXPECT_EQ(settings.PubKeyringPath, QStringLiteral("GnuPG/pubring.kbx"));
    EXPECT_EQ(settings.SecKeyringPath, p("GnuPG/secring.gpg"));
    // A relative ring is named from P, so gpg does not look for it in its home instead.
    EXPECT_EQ(gpg.GpgKeyringOpts,
              (QStringList{"--no-default-keyring", "--keyring", p("GnuPG/pubring.kbx")}));
}

TEST(RegisteredGpg, TheValueNamesAFileWithGpaReadAsGpg2)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile installed(dir.filePath(QStringLiteral("gpg2.exe")));
    ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
    installed.close();

    // "gpa" is replaced in any letter case and wherever it occurs, folder names included:
    // "/gPa/xgpA" becomes "/gpg2/xgpg2".
    EXPECT_EQ(registeredGpgFileName(QStringLiteral("C:/GnuPG/GPA.exe")),
              QStringLiteral("C:/GnuPG/gpg2.exe"));
    EXPECT_EQ(registeredGpgFileName(QStringLiteral("/gPa/xgpA")), QStringLiteral("/gpg2/xgpg2"));
    // No GPA.exe was created. There is no failure because the name is read as gpg2.exe, which was.
    EXPECT_FALSE(checkRegisteredGpg(dir.filePath(QStringLiteral("GPA.exe"))));
    EXPECT_EQ(checkRegisteredGpg(QStringLiteral("Invalid gpgProgram filename")),
              (GpgCheckFailure{QLatin1String(kGpgNotInstalledText), true}));
    // A usable value whose file is absent gives a different text from a value that names no
    // program, and leaves the flag false.
    EXPECT_EQ(checkRegisteredGpg(dir.filePath(QStringLiteral("gpg.exe"))),
              (GpgCheckFailure{QLatin1String(kGpgInstalledNoPathText), false}));
}

TEST(RegisteredGpg, WithoutARegistryNothingIsTested)
{
    ParamSettings settings;
    GpgOptions gpg;
    // The path does not exist and would be a failure if it were read. The empty result and the
    // empty GpgExePath show that the line is ignored when the second argument is false.
    EXPECT_TRUE(locateGpg({"gnupgpath=./nowhere/gpg"}, false, settings, gpg).isEmpty());
    EXPECT_TRUE(settings.GpgExePath.isEmpty());
    EXPECT_EQ(ReadRegString(QLatin1String(kGnuPGRegistryKey), QStringLiteral("gpgProgram"),
                            QStringLiteral("default")),
              QStringLiteral("default"));
}

TEST_F(UserDefinedGpgPaths, TestForGpgTellsEachFailureAndFailsTheStartUp)
{
    QFile param(p("param.txt"));
    ASSERT_TRUE(param.open(QIODevice::WriteOnly));
    param.write("gnupghome=./GnuPG\r\ngnupgpath=./x/gpg\r\npubkeyringpath=./x/pubring.gpg\r\n"
                "seckeyringpath=./x/secring.gpg\r\n");
    param.close();
    QFile ini(p("vesperline.ini"));
    // Both files are written and closed before the form is built. The notices expected below
    // depend on the tick that this ini carries.
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Form1]\r\nUserDefGpgPaths_Checked=True\r\n");
    ini.close();
    MemoryCredentialStore store;
    TForm1 form(&store);
    QStringList notices;
    int disabled = 0;
    form.windowCalls().notice = [&](const QString& text) { notices.append(text); };
    form.windowCalls().tempDisableBtns = [&](bool keep, bool disable) {
        // Adds 1 for a call with keep false and disable true, and 0 for other calls. The expected
        // 3 is therefore one such call per notice.
        disabled += !keep && disable;
    };

    EXPECT_FALSE(AcquireGpgKeys(form, form.windowCalls()));
    EXPECT_EQ(notices, (QStringList{kNoGpg.message, kNoPub.message, kNoSec.message}));
    EXPECT_EQ(disabled, 3);
    EXPECT_EQ(form.PublicKeysComboBox->currentText(), QStringLiteral("GnuPG N/A"));
    EXPECT_TRUE(form.clientState().StartupFailed);

    // Unticked, the same param.txt is not looked at.
    form.UserDefGpgPaths->setChecked(false);
    // Reset by hand, because the first run set it; otherwise the last check could not tell whether
    // the second run had failed.
    form.clientState().StartupFailed = false;
    notices.clear();
    EXPECT_TRUE(TestForGpg(form, form.windowCalls()));
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_FALSE(form.clientState().StartupFailed);
}

TEST(ClientGpgSettings, CarryTheHomeTheRingAndTheKeyIdOption)
{
    setProgramFolder(QStringLiteral("/p"));
    GpgOptions gpg;
    // The home and the ring are given as gpg arguments, and clientGpgSettings has to pick the
    // values out from behind --homedir and --keyring. With empty options the home stays empty.
    gpg.GpgHomeDirOpt = {"--homedir", "/p/GnuPG"};
    gpg.GpgKeyringOpts = {"--no-default-keyring", "--keyring", "/p/GnuPG/pubring.kbx"};
    gpg.ThrowKeyIdsOpt = QStringLiteral("--throw-keyids");
    const GpgSettings settings = clientGpgSettings(gpg);
    EXPECT_EQ(settings.program, QStringLiteral("/p/GnuPG/gpg"));
    EXPECT_EQ(settings.homeFolder, QStringLiteral("/p/GnuPG"));
    EXPECT_EQ(settings.publicKeyring, QStringLiteral("/p/GnuPG/pubring.kbx"));
    EXPECT_TRUE(settings.secretKeyring.isEmpty());
    EXPECT_EQ(settings.throwKeyIdsOption, QStringLiteral("--throw-keyids"));
    EXPECT_TRUE(clientGpgSettings(GpgOptions()).homeFolder.isEmpty());
}

} // namespace
} // namespace vl
