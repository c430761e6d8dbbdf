/*
 * Checks how a gpg run is put together, how its status lines are judged, and both against a real
 * gpg. The first tests replace the process runner with a function that records requests, so no
 * program starts. The table tests pass status text through parseGpgStatus and then ask the judging
 * functions for a verdict. The RealGpg fixture makes one key in a temporary home for all its tests
 * and uses it to sign, verify, encrypt and decrypt, with right and wrong passphrases.
 */
#include "file_helpers.h"
#include "gpg/gpg_command.h"
#include "startup/program_folder.h"
#include "test_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

using vl::test::readAll;
using vl::test::writeAll;

// A result that has to be filled in: one left as constructed does not count as a run that ended
// well, as the last check on judgeRun shows.
vl::ProcessResult cleanExit()
{
    vl::ProcessResult result;
    result.end = vl::ProcessResult::End::Exited;
    result.exitCode = 0;
    return result;
}

TEST(GpgCommand, RunWithAPassphraseIsBracketedByAgentFlushesAndFeedsItOnStandardInput)
{
    struct Seen
    {
        vl::ProcessRequest request;
        QByteArray input;
    };
    std::vector<Seen> seen;
    vl::setProcessRunner([&](const vl::ProcessRequest& request) {
        // An absent input is recorded as a word of its own, so it cannot be mistaken for an empty
        // one.
        seen.push_back({request, request.input.value_or(QByteArray("<none>"))});
        return cleanExit();
    });
    vl::GpgSettings settings;
    settings.program = QStringLiteral("/p/GnuPG/gpg");
    settings.gpgconfProgram = QStringLiteral("/usr/bin/gpgconf");
    settings.homeFolder = QStringLiteral("/p/GnuPG");
    settings.publicKeyring = QStringLiteral("/p/GnuPG/pubring.gpg");
    settings.secretKeyring = QStringLiteral("/p/GnuPG/secring.gpg");
    settings.throwKeyIdsOption = QStringLiteral("--throw-keyids");

    vl::GpgRun run;
    run.arguments = {QStringLiteral("--encrypt"), QStringLiteral("plain.txt")};
    run.workingFolder = QStringLiteral("/p/");
    run.withThrowKeyIds = true;
    run.passphrase = QStringLiteral("p\u00e4ss word");
    vl::runGpg(settings, std::move(run));
    // Puts the ordinary runner back before the first assertion. A failing ASSERT returns at once
    // and would otherwise leave a function behind that refers to the dead local list.
    vl::setProcessRunner({});

    const QStringList flush{QStringLiteral("--homedir"), QStringLiteral("/p/GnuPG"),
                            QStringLiteral("--reload"), QStringLiteral("gpg-agent")};
    // The order is flush, gpg, flush. The one before keeps gpg-agent from answering with a
    // passphrase it still holds, the one after keeps it from holding this one.
    ASSERT_EQ(seen.size(), 3u);
    for (const Seen* s : {&seen[0], &seen[2]}) {
        EXPECT_EQ(s->request.program, QStringLiteral("/usr/bin/gpgconf"));
        EXPECT_EQ(s->request.arguments, flush);
        EXPECT_FALSE(s->request.input.has_value());
    }
    const vl::ProcessRequest& gpg = seen[1].request;
    EXPECT_EQ(gpg.program, QStringLiteral("/p/GnuPG/gpg"));
    EXPECT_EQ(gpg.workingFolder, QStringLiteral("/p/"));
    EXPECT_EQ(gpg.statusFdOption, QStringLiteral("--status-fd"));
    EXPECT_EQ(gpg.output, vl::OutputMode::Capture);
    // The order matters: the run's own arguments come last, because gpg expects its options before
    // the command and the file names. The secret keyring is set above but has no place in this
    // list.
    EXPECT_EQ(gpg.arguments,
              (QStringList{"--batch", "--no-tty", "--homedir", "/p/GnuPG", "--no-default-keyring",
                           "--keyring", "/p/GnuPG/pubring.gpg", "--pinentry-mode", "loopback",
                           "--passphrase-fd", "0", "--throw-keyids", "--encrypt", "plain.txt"}));
    EXPECT_TRUE(gpg.inputIsSecret);
    // The passphrase travels as UTF-8, so the one letter outside ASCII becomes the two bytes c3
    // a4, and a line end closes it, since gpg reads the first line from the descriptor.
    EXPECT_EQ(seen[1].input, QByteArray("p\xc3\xa4ss word\n"));
}

TEST(GpgCommand, RunWithoutAPassphraseHasNoInputNoFlushAndNoStrayOptions)
{
    std::vector<vl::ProcessRequest> seen;
    vl::setProcessRunner([&](const vl::ProcessRequest& request) {
        seen.push_back(request);
        return cleanExit();
    });
    vl::GpgSettings settings;
    settings.program = QStringLiteral("/p/GnuPG/gpg");
    settings.publicKeyring = QStringLiteral("/p/GnuPG/pubring.gpg");
    settings.throwKeyIdsOption = QStringLiteral("--exec-path=/tmp/x"); // only the two options pass
    vl::GpgRun run;
    run.arguments = {QStringLiteral("--list-keys")};
    run.withKeyrings = false;
    run.withThrowKeyIds = true;
    run.captureOutput = false;
    vl::runGpg(settings, run);
    // The ordinary runner has to be back before the ASSERT below, which would leave the test at
    // once.
    vl::setProcessRunner({});
    // A single request: without a passphrase there is nothing for the agent to hold, so no flush
    // goes before or after it.
    ASSERT_EQ(seen.size(), 1u);
    // No home folder is set, the keyrings are switched off for this run and the throw option is
    // not one of the accepted two, so only the two common options stand before the command. A
    // setting that is empty must not leave its bare option name behind.
    EXPECT_EQ(seen[0].arguments, (QStringList{"--batch", "--no-tty", "--list-keys"}));
    EXPECT_FALSE(seen[0].input.has_value());
    EXPECT_EQ(seen[0].output, vl::OutputMode::Discard);
}

// The operations name their files by bare name in P: both ways run gpg there unless told
// otherwise, never in the folder of the gpg program.
TEST(GpgCommand, RunsInTheProgramFolderUnlessTheRunNamesAFolder)
{
    // The program folder is shared by the whole process, so the old value is kept and put back at
    // the end. The checks in between are EXPECTs, which do not leave the test early.
    const QString previous = vl::programFolder();
    vl::setProgramFolder(QStringLiteral("/p"));
    vl::GpgSettings settings;
    settings.program = QStringLiteral("/p/GnuPG/gpg");
    for (const bool capture : {true, false}) {
        vl::GpgRun run;
        run.captureOutput = capture;
        // The folder was set without a slash at its end and comes back with one.
        EXPECT_EQ(vl::gpgRequest(settings, run).workingFolder, QStringLiteral("/p/"));
        run.workingFolder = QStringLiteral("/p/Mixmaster/");
        EXPECT_EQ(vl::gpgRequest(settings, run).workingFolder, QStringLiteral("/p/Mixmaster/"));
    }
    vl::setProgramFolder(previous);
}

TEST(GpgStatus, OutcomesComeFromStatusKeywordsNeverFromUserIds)
{
    struct Case
    {
        const char* name;
        QByteArray status;
        bool decrypted;
        bool goodSignature;
    };
    // A line counts only if it begins with the status prefix, and its keyword has to match as a
    // whole. Success in decrypting needs DECRYPTION_OKAY with neither BADMDC nor DECRYPTION_FAILED
    // anywhere, before or after it. A good signature needs both GOODSIG and VALIDSIG. A last line
    // without its line end still counts, so a bare VALIDSIG there is enough.
    const Case cases[] = {
        {"decrypted", "[GNUPG:] DECRYPTION_OKAY\n[GNUPG:] END_DECRYPTION\n", true, false},
        {"modification detected", "[GNUPG:] DECRYPTION_OKAY\n[GNUPG:] BADMDC\n", false, false},
        {"failed", "[GNUPG:] DECRYPTION_FAILED\n[GNUPG:] DECRYPTION_OKAY\n", false, false},
        {"good and valid", "[GNUPG:] GOODSIG 0123 A <a@b>\r\n[GNUPG:] VALIDSIG ABCDEF 2026\r\n",
         false, true},
        {"good but not valid", "[GNUPG:] GOODSIG 0123 A <a@b>\n", false, false},
        {"bad signature whose user ID says GOODSIG VALIDSIG",
         "[GNUPG:] BADSIG 0123 GOODSIG VALIDSIG DECRYPTION_OKAY\n", false, false},
        {"keywords in plain output", "gpg: [GNUPG:] GOODSIG\nGOODSIG\n VALIDSIG x\n", false, false},
        {"prefix of a keyword", "[GNUPG:] GOODSIGNATURE x\n[GNUPG:] VALIDSIGX y\n", false, false},
        {"cut-off status line", "[GNUPG:] GOODSIG 0123 A\n[GNUPG:] VALIDSIG", false, true},
    };
    for (const Case& c : cases) {
        const vl::GpgStatus status = vl::parseGpgStatus(c.status);
        EXPECT_EQ(status.decryptionSucceeded(), c.decrypted) << c.name;
        EXPECT_EQ(status.signatureGood(), c.goodSignature) << c.name;
    }
    // The fingerprint is the first value after the keyword; the date and what follows are left
    // out, and the later NEWSIG does not clear it.
    const vl::GpgStatus valid =
        vl::parseGpgStatus("[GNUPG:] VALIDSIG ABCDEF0123 2026-12-21 x\n[GNUPG:] NEWSIG\n");
    EXPECT_EQ(valid.validSigFingerprint, QByteArray("ABCDEF0123"));
    EXPECT_TRUE(vl::parseGpgStatus("[GNUPG:] VALIDSIG\n").validSigFingerprint.isEmpty());
    EXPECT_TRUE(valid.has("NEWSIG"));
    EXPECT_FALSE(valid.has("NEW"));
    EXPECT_EQ(vl::parseGpgStatus("[GNUPG:] KEY_CREATED B 0123ABCD\n").createdKeyFingerprint,
              QByteArray("0123ABCD"));
    // The first line fails because the prefix does not stand at its start, the second because it
    // ends before the fingerprint. Both must leave the field empty.
    EXPECT_TRUE(vl::parseGpgStatus("gpg: [GNUPG:] KEY_CREATED B 0123ABCD\n[GNUPG:] KEY_CREATED B\n")
                    .createdKeyFingerprint.isEmpty());
}

TEST(GpgStatus, ARefusedPassphraseIsToldApartFromEveryOtherFailure)
{
    struct Case
    {
        const char* name;
        QByteArray status;
        vl::GpgTask task;
        vl::GpgOutcome outcome;
    };
    using vl::GpgOutcome;
    using vl::GpgTask;
    // The keyword alone does not settle the matter: FAILURE sign stands for a refused passphrase
    // in one case and for a plain failure in another, and only the number after it differs. The
    // task counts as well: SIG_CREATED is not enough for signing with encryption, which also needs
    // END_ENCRYPTION.
    const Case cases[] = {
        {"decrypted", "[GNUPG:] DECRYPTION_OKAY\n", GpgTask::Decrypt, GpgOutcome::Succeeded},
        {"bad passphrase, agent's code",
         "[GNUPG:] ERROR pkdecrypt_failed 67108875\n"
         "[GNUPG:] DECRYPTION_FAILED\n",
         GpgTask::Decrypt, GpgOutcome::PassphraseRefused},
        {"bad passphrase, symmetric",
         "[GNUPG:] ERROR symkey_decrypt.maybe_error "
         "11_BAD_PASSPHRASE\n[GNUPG:] DECRYPTION_FAILED\n",
         GpgTask::Decrypt, GpgOutcome::PassphraseRefused},
        {"no passphrase given", "[GNUPG:] FAILURE sign 67109041\n", GpgTask::Sign,
         GpgOutcome::PassphraseRefused},
        {"the keyword", "[GNUPG:] BAD_PASSPHRASE 0123\n", GpgTask::Sign,
         GpgOutcome::PassphraseRefused},
        {"no agent running", "[GNUPG:] INV_SGNR 0 ABC\n[GNUPG:] FAILURE sign 33554509\n",
         GpgTask::Sign, GpgOutcome::Failed},
        {"no secret key", "[GNUPG:] NO_SECKEY 0123\n[GNUPG:] DECRYPTION_FAILED\n", GpgTask::Decrypt,
         GpgOutcome::Failed},
        {"manipulated", "[GNUPG:] DECRYPTION_OKAY\n[GNUPG:] BADMDC\n", GpgTask::Decrypt,
         GpgOutcome::Failed},
        {"no such recipient", "[GNUPG:] FAILURE encrypt 167772380\n", GpgTask::Encrypt,
         GpgOutcome::Failed},
        {"signed but not encrypted", "[GNUPG:] SIG_CREATED S 22 8 01 1 F\n", GpgTask::SignEncrypt,
         GpgOutcome::Failed},
        {"signed and encrypted", "[GNUPG:] SIG_CREATED S 22 8 01 1 F\n[GNUPG:] END_ENCRYPTION\n",
         GpgTask::SignEncrypt, GpgOutcome::Succeeded},
    };
    for (const Case& c : cases) {
        vl::GpgResult result;
        // The process ends well in each case, so the verdict can only come from the status lines.
        // An exit code of 0 does not turn a refusal into success.
        result.process = cleanExit();
        result.status = vl::parseGpgStatus(c.status);
        EXPECT_EQ(vl::judgeRun(result, c.task), c.outcome) << c.name;
    }
    // The other way round: the status reports success, but the process result is left as
    // constructed, and that alone makes the run a failure.
    vl::GpgResult notStarted;
    notStarted.status = vl::parseGpgStatus("[GNUPG:] DECRYPTION_OKAY\n");
    EXPECT_EQ(vl::judgeRun(notStarted, GpgTask::Decrypt), GpgOutcome::Failed);
}

TEST(GpgStatus, EverySignatureMustBeGoodAndValid)
{
    using vl::SignatureVerdict;
    struct Case
    {
        const char* name;
        QByteArray status;
        QString output;
        SignatureVerdict verdict;
    };
    // NEWSIG opens a new signature, and GOODSIG and VALIDSIG must both follow within it, so a good
    // first one does not cover a second without VALIDSIG. The two ERRSIG cases differ only in the
    // sixth value, 9 for a missing key and 4 for another reason. The two CRC cases have the same
    // status line and are told apart by gpg's output, where the phrase must be a message of its
    // own and not part of a quoted user ID.
    const Case cases[] = {
        {"one good", "[GNUPG:] NEWSIG\n[GNUPG:] GOODSIG K A\n[GNUPG:] VALIDSIG F\n", "",
         SignatureVerdict::Good},
        {"good, then one without VALIDSIG",
         "[GNUPG:] NEWSIG\n[GNUPG:] GOODSIG K A\n[GNUPG:] VALIDSIG F\n[GNUPG:] NEWSIG\n"
         "[GNUPG:] GOODSIG K B\n",
         "", SignatureVerdict::Undefined},
        {"good, then bad",
         "[GNUPG:] NEWSIG\n[GNUPG:] GOODSIG K A\n[GNUPG:] VALIDSIG F\n"
         "[GNUPG:] NEWSIG\n[GNUPG:] BADSIG K B\n",
         "", SignatureVerdict::Bad},
        {"no public key", "[GNUPG:] NEWSIG\n[GNUPG:] ERRSIG K 22 8 01 1798293992 9 F\n", "",
         SignatureVerdict::KeyNotAvailable},
        {"uncheckable otherwise", "[GNUPG:] NEWSIG\n[GNUPG:] ERRSIG K 22 8 01 1798293992 4 F\n", "",
         SignatureVerdict::Undefined},
        {"good, then gpg stopped",
         "[GNUPG:] NEWSIG\n[GNUPG:] GOODSIG K A\n[GNUPG:] VALIDSIG F\n"
         "[GNUPG:] ERROR proc_pkt.plaintext 89_BAD_DATA\n",
         "", SignatureVerdict::Undefined},
        {"CRC error", "[GNUPG:] NODATA 4\n", "gpg: CRC error; C7E0DD - 000000\n",
         SignatureVerdict::CrcError},
        {"malformed CRC", "[GNUPG:] NODATA 4\n", "gpg: malformed CRC\n",
         SignatureVerdict::MalformedCrc},
        {"no data", "[GNUPG:] NODATA 1\n", "gpg: no valid OpenPGP data found.\n",
         SignatureVerdict::NoSignedData},
        {"the phrase in a user ID is not gpg's diagnostic",
         "[GNUPG:] NEWSIG\n[GNUPG:] BADSIG K CRC error\n",
         "gpg: BAD signature from \"CRC error\"\n", SignatureVerdict::Bad},
    };
    for (const Case& c : cases) {
        vl::GpgResult result;
        result.process = cleanExit();
        result.process.output = c.output;
        result.status = vl::parseGpgStatus(c.status);
        EXPECT_EQ(vl::judgeSignatures(result), c.verdict) << c.name;
    }
}

// Real gpg in a throwaway home with a short path (the agent's socket path is limited); the
// agent's cheap s2k count keeps secret-key operations at milliseconds.
class RealGpg : public ::testing::Test
{
protected:
    // Runs once for all tests of the fixture, as making keys is the slow part. A failure on the
    // way leaves the path or the fingerprint empty, and SetUp turns that into a skip.
    static void SetUpTestSuite()
    {
        gpgPath = QStandardPaths::findExecutable(QStringLiteral("gpg"));
        if (gpgPath.isEmpty())
            return;
        QByteArray templ("/tmp/vlg.XXXXXX");
        // Replaces the six X in place, so templ holds the real path afterwards.
        if (!::mkdtemp(templ.data()))
            return;
        home = QString::fromLocal8Bit(templ);
        // Written before the first gpg call, because that call starts the agent, which reads the
        // file as it starts.
        writeAll(home + QStringLiteral("/gpg-agent.conf"), "s2k-count 65536\n");
        vl::GpgRun make;
        make.arguments = {
            QStringLiteral("--quick-gen-key"), QStringLiteral("Vesper Test <vesper@example.org>"),
            QStringLiteral("ed25519"), QStringLiteral("sign"), QStringLiteral("never")};
        make.workingFolder = home;
        make.passphrase = passphrase;
        const vl::GpgResult made = vl::runGpg(settings(), make);
        for (const QByteArray& line : made.status.lines) {
            // The stored lines no longer have the status prefix. The line splits into keyword,
            // kind and fingerprint, so the fingerprint is at index 2; a line cut short gives an
            // empty string.
            if (line.startsWith("KEY_CREATED "))
                fingerprint = QString::fromLatin1(line.split(' ').value(2));
        }
        // An ed25519 key can sign but not encrypt, so a cv25519 subkey is added for the decryption
        // test.
        vl::GpgRun sub;
        sub.arguments = {QStringLiteral("--quick-add-key"), fingerprint, QStringLiteral("cv25519"),
                         QStringLiteral("encr"), QStringLiteral("never")};
        sub.workingFolder = home;
        sub.passphrase = passphrase;
        vl::runGpg(settings(), sub);
    }
    static void TearDownTestSuite()
    {
        // This return is needed: an empty path makes QDir mean the current folder, and
        // removeRecursively below would then delete that.
        if (home.isEmpty())
            return;
        // The agent goes on running in the background after gpg has ended, with its socket in this
        // home, so it is told to stop before the folder is removed.
        vl::ProcessRequest kill;
        kill.program = QStringLiteral("gpgconf");
        kill.arguments = {QStringLiteral("--homedir"), home, QStringLiteral("--kill"),
                          QStringLiteral("gpg-agent")};
        vl::RunHiddenWait(kill);
        QDir(home).removeRecursively();
    }
    void SetUp() override
    {
        if (gpgPath.isEmpty() || fingerprint.isEmpty())
            GTEST_SKIP() << "gpg is not available or could not make the test key";
        // The work folder lies inside the home, goes away with it, and is shared by the tests.
        // Files from an earlier test may still be there, so each test clears the ones it checks.
        work = home + QStringLiteral("/w");
        QDir().mkpath(work);
    }

    static vl::GpgSettings settings()
    {
        vl::GpgSettings s;
        s.program = gpgPath;
        s.homeFolder = home;
        return s;
    }
    // Clear-signs "sign.txt" in the work folder into "sign.sig", as the operations do.
    vl::GpgResult clearSign(const vl::GpgSettings& s, const QString& phrase)
    {
        writeAll(work + QStringLiteral("/sign.txt"), "Test text\r\n");
        // A signature left by an earlier call would make a failed run look as if it had written
        // one.
        QFile::remove(work + QStringLiteral("/sign.sig"));
        vl::GpgRun run;
        run.arguments = {QStringLiteral("--yes"),
                         QStringLiteral("--local-user"),
                         fingerprint,
                         QStringLiteral("--output"),
                         QStringLiteral("sign.sig"),
                         QStringLiteral("--clearsign"),
                         QStringLiteral("sign.txt")};
        run.workingFolder = work;
        run.passphrase = phrase;
        return vl::runGpg(s, run);
    }

    static inline QString gpgPath;
    static inline QString home;
    static inline QString fingerprint;
    // Has spaces and a letter outside ASCII, so a passphrase split at blanks or sent in another
    // encoding would be refused by gpg.
    static inline const QString passphrase = QStringLiteral("Right \u00e9 phrase 42");
    QString work;
};

TEST_F(RealGpg, PassphraseReachesGpgOnlyThroughStandardInput)
{
    // The runner helper records gpg's argument list and environment, then becomes gpg.
    const QString record = home + QStringLiteral("/record.txt");
    // The helper is told through the environment which program to become and where to write its
    // record.
    qputenv("VL_HELPER_EXEC", QFile::encodeName(gpgPath));
    qputenv("VL_HELPER_RECORD", QFile::encodeName(record));
    vl::GpgSettings s = settings();
    s.program = QStringLiteral(VL_STANDINS_DIR "/runner_helper");
    const vl::GpgResult result = clearSign(s, passphrase);
    // Cleared before the assertions, so a failing one cannot leave the variables set for later
    // tests.
    qunsetenv("VL_HELPER_EXEC");
    qunsetenv("VL_HELPER_RECORD");

    EXPECT_TRUE(result.status.sigCreated) << result.process.output.toStdString();
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("/sign.sig")));
    const QByteArray recorded = readAll(record);
    const qsizetype environment = recorded.indexOf("\nenvironment:\n");
    // A missing heading gives -1, and left and mid would then no longer separate the arguments
    // from the environment.
    ASSERT_GT(environment, 0);
    const QByteArray arguments = recorded.left(environment);
    // The record has one argument to a line, so the line ends around the text make sure that whole
    // arguments match, in this order and next to each other.
    EXPECT_TRUE(arguments.contains("\n--pinentry-mode\nloopback\n"));
    EXPECT_TRUE(arguments.contains("\n--passphrase-fd\n0\n"));
    EXPECT_TRUE(arguments.contains("\n--batch\n--no-tty\n"));
    EXPECT_FALSE(arguments.contains("--secret-keyring"));
    // With this locale gpg writes its messages in English, which the comparisons with its output
    // text rely on.
    EXPECT_TRUE(recorded.mid(environment).contains("\nLC_ALL=C\n"));

    const QByteArray secret = passphrase.toUtf8();
    EXPECT_FALSE(recorded.contains(secret)) << "in the argument list or the environment";
    EXPECT_FALSE(result.process.output.toLatin1().contains(secret));
    // Goes through the whole home, hidden files and subfolders included, so the key files, the
    // work folder and the record are all searched.
    QDirIterator files(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        EXPECT_FALSE(readAll(file).contains(secret)) << file.toStdString();
    }
}

TEST_F(RealGpg, RightPassphraseClearSignsAndAWrongOneRightAfterIsRefused)
{
    const vl::GpgResult right = clearSign(settings(), passphrase);
    EXPECT_TRUE(right.process.exitedCleanly()) << right.process.output.toStdString();
    EXPECT_TRUE(right.status.sigCreated);
    // Read now, because the next clearSign removes the file before it starts gpg.
    const QByteArray signedText = readAll(work + QStringLiteral("/sign.sig"));
    EXPECT_TRUE(signedText.startsWith("-----BEGIN PGP SIGNED MESSAGE-----"));

    // Without the agent flush gpg-agent would still hold the right passphrase here.
    const vl::GpgResult wrong = clearSign(settings(), QStringLiteral("wrong"));
    EXPECT_FALSE(wrong.status.sigCreated);
    // The file of the first run was removed at the start of the second, so its absence shows that
    // the refused run wrote nothing.
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("/sign.sig")));
    EXPECT_FALSE(wrong.process.exitedCleanly());

    writeAll(work + QStringLiteral("/txt.sig"), signedText);
    vl::GpgRun verify;
    verify.arguments = {QStringLiteral("--verify"), QStringLiteral("txt.sig")};
    verify.workingFolder = work;
    const vl::GpgResult verified = vl::runGpg(settings(), verify);
    EXPECT_TRUE(verified.status.signatureGood()) << verified.process.output.toStdString();
    // The signature was made by the primary key itself, so its fingerprint is the one noted when
    // the key was made.
    EXPECT_EQ(verified.status.validSigFingerprint, fingerprint.toLatin1());
    EXPECT_TRUE(verified.process.output.contains(QLatin1String("Good signature from")));
}

TEST_F(RealGpg, DecryptionSucceedsOnlyWithTheRightPassphrase)
{
    writeAll(work + QStringLiteral("/plain.txt"), "secret text\r\n");
    // No passphrase is set: encrypting needs only the public key.
    vl::GpgRun encrypt;
    encrypt.arguments = {QStringLiteral("--yes"),
                         QStringLiteral("--armor"),
                         QStringLiteral("--always-trust"),
                         QStringLiteral("--recipient"),
                         fingerprint,
                         QStringLiteral("--output"),
                         QStringLiteral("encrypt.txt.gpg"),
                         QStringLiteral("--encrypt"),
                         QStringLiteral("plain.txt")};
    encrypt.workingFolder = work;
    ASSERT_TRUE(vl::runGpg(settings(), encrypt).process.exitedCleanly());

    // The right passphrase goes first on purpose. Were it still held by the agent, the wrong one
    // in the second round would succeed as well.
    for (const auto& [phrase, succeeds] :
         {std::pair{passphrase, true}, std::pair{QStringLiteral("wrong"), false}}) {
        // Without this the second round would find the text decrypted in the first and take it for
        // its own.
        QFile::remove(work + QStringLiteral("/encrypt.txt"));
        vl::GpgRun decrypt;
        // With this command gpg chooses the output name itself by dropping the ending, so
        // encrypt.txt.gpg becomes encrypt.txt in the work folder.
        decrypt.arguments = {QStringLiteral("--yes"), QStringLiteral("--decrypt-files"),
                             QStringLiteral("encrypt.txt.gpg")};
        decrypt.workingFolder = work;
        decrypt.passphrase = phrase;
        const vl::GpgResult result = vl::runGpg(settings(), decrypt);
        EXPECT_EQ(result.status.decryptionSucceeded(), succeeds)
            << result.process.output.toStdString();
        EXPECT_EQ(readAll(work + QStringLiteral("/encrypt.txt")),
                  succeeds ? QByteArray("secret text\r\n") : QByteArray());
    }
}

} // namespace
