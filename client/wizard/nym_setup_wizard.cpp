/*
 * Walks the user through making a nym: check the server's key, ask for name, hSub string and
 * passphrase, make and export a key pair, encrypt the public key for the server and send it
 * through Mixmaster. run() calls the steps in that order and stops when one returns false. The
 * steps hand results on in members such as name_, hSub_ and serverFingerprint_; fingerprint_ also
 * tells removeNewKeyPair() whether there is a key to delete. The work area holds the message
 * between packaging and sending.
 */
#include "wizard/nym_setup_wizard.h"

#include "gpg/gpg_keys.h"
#include "gpg/trusted_key.h"
#include "mixmaster/mixmaster.h"
#include "mixmaster/work_area_lines.h"
#include "process/scrub.h"
#include "secure_memory.h"
#include "startup/program_folder.h"
#include "termination.h"
#include "wizard/nym_entry_checks.h"
#include "wizard/nym_package.h"
#include "wizard/nym_wizard_files.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace vl {

Q_LOGGING_CATEGORY(lcWizard, "vesperline.wizard")

namespace {

constexpr int kNotice = 1;
constexpr int kQuestion = 2;
constexpr int kEntry = 21;
const QString kCr = QStringLiteral("\r");

bool goesOn(BoxAnswer answer)
{
    return answer == BoxAnswer::First;
}

} // namespace

NymWizardSettings nymWizardSettings(const ParamSettings& params)
{
    NymWizardSettings settings;
    settings.nymServerDomain = params.NymServerDomain;
    settings.nymConfigAddress = params.NymConfigAddress;
    return settings;
}

GpgSettings nymWizardGpgSettings()
{
    GpgSettings settings;
    settings.program = programFolder() + QStringLiteral("GnuPG/gpg");
    settings.homeFolder = programFolder() + QStringLiteral("GnuPG");
    return settings;
}

QString serverKeyMissingText(const QString& programFolder)
{
    return QStringLiteral("Nothing was made: the nym server's key (System/trustedkey.asc) is not "
                          "in the key ring ") +
           programFolder +
           QStringLiteral("GnuPG.  Import it, in the program folder, with\r"
                          "GnuPG/gpg --homedir GnuPG --import System/trustedkey.asc\r"
                          "and start again.");
}

NymSetupWizard::NymSetupWizard(NymWizardHost& host, NymWizardSettings settings)
    : host_(host), settings_(std::move(settings)), gpg_(nymWizardGpgSettings())
{
}

// Catches what earlier exits leave in memory: a cancel at the passphrase box, for one, returns
// with hSub_ already filled.
NymSetupWizard::~NymSetupWizard()
{
    wipe(passphrase_);
    wipe(hSub_);
}

QString NymSetupWizard::gpgPath(const char* name) const
{
    return programFolder() + QStringLiteral("GnuPG/") + QLatin1String(name);
}

// makeKeyPair(), exportKey() and packageForServer() report their own failures and mark the start
// as failed, so run() just returns after them. The server-key check and the questions leave the
// marking to run().
void NymSetupWizard::run()
{
    // The hSub string is the user's secret subject: it is not left in the clear on disk, however
    // the run ends (a termination request included).
    struct HSubFileGuard
    {
        QString path;
        ~HSubFileGuard() { ScrubAndDelete(path); }
    } hSubFile{gpgPath("hSub.txt")};

    if (!serverKeyInRing()) {
        host_.setStartupFailed();
        return;
    }
    if (!askQuestions()) {
        // The user can still cancel after the passphrase was accepted, at the last question.
        wipe(passphrase_);
        host_.setStartupFailed();
        return;
    }
    if (!makeKeyPair() || !exportKey())
        return;
    if (!goesOn(host_.box(kNotice,
                          QStringLiteral("The program now needs to package your new public key "
                                         "with your hsub string to send to ") +
                              settings_.nymServerDomain + QLatin1Char('.'),
                          QStringLiteral("OK"), QString()))) {
        host_.setStartupFailed();
        return;
    }
    if (!packageForServer())
        return;
    send();
}

// Takes the fingerprint from the key file and looks for the same one in the ring, then keeps it in
// serverFingerprint_ as the recipient for packageForServer().
bool NymSetupWizard::serverKeyInRing()
{
    const TrustedKey serverKey = readTrustedKey(gpg_, trustedKeyPath());
    if (serverKey.fingerprint.isEmpty()) {
        host_.box(kNotice, serverKey.error);
        return false;
    }
    // The package is encrypted to exactly this key in the program's own home: without it there,
    // a key pair would be made and then nothing could be sent.
    GpgRun listing;
    listing.withKeyrings = false;
    listing.arguments = {QStringLiteral("--with-colons"), QStringLiteral("--fixed-list-mode"),
                         QStringLiteral("--list-keys"), serverKey.fingerprint};
    const GpgResult listed = runGpg(gpg_, std::move(listing));
    if (!listed.process.started()) {
        host_.box(kNotice, listed.process.errorText);
        return false;
    }
    // gpg's exit code is not consulted: a key that is not in the ring gives a listing without its
    // fingerprint, and the loop ends without a match.
    for (const ListedKey& key : parseKeyListing(listed.process.output)) {
        if (key.fingerprint == serverKey.fingerprint) {
            serverFingerprint_ = serverKey.fingerprint;
            return true;
        }
    }
    // A listing cut short by a termination request says nothing about the key, so the advice to
    // import it is not shown then.
    if (!terminationRequested())
        host_.box(kNotice, serverKeyMissingText(programFolder()));
    return false;
}

// Fills name_, hSub_ and passphrase_ and returns true only when the last question is accepted too.
// No key has been created up to that point, so a cancel has no key pair to remove.
bool NymSetupWizard::askQuestions()
{
    const QString& domain = settings_.nymServerDomain;
    if (!goesOn(host_.box(kQuestion,
                          QStringLiteral("This routine will help you automatically create a ") +
                              domain +
                              QStringLiteral(" email address.  You can stop the operation up to "
                                             "'create a pgp key pair' by clicking 'Cancel'."))))
        return false;

    const QString nameText =
        QStringLiteral("Try to chose a unique name for your email address in the box below (do "
                       "not append @") +
        domain + QStringLiteral("). Your hsub email address") + kCr +
        QStringLiteral("will be 'chosen-name@") + domain + QStringLiteral("'. If the") + kCr +
        QStringLiteral("name is already taken, ") + domain +
        QStringLiteral(" will NOT return an error message. Redo after about 9 hours.");
    const QString hSubText = QStringLiteral(
        "Next choose an hsub string in the box below.  This hsub string (64 chars max) is uses to "
        "find your messages on alt.anonymous.messages.  Your hsub string can be anything, but try "
        "to choose something unique [like: 'a bird ate my cat' or '95b0372ba'].");
    const auto retry = [this](const QString& refusal) {
        return goesOn(
            host_.box(kQuestion, refusal, QStringLiteral("Retry"), QStringLiteral("Cancel")));
    };

    // Ends only with a name and an hSub string that both passed, or by a cancel. A refused name
    // comes back to the name box after "Retry" without the hSub box having been shown.
    for (;;) {
        QString name;
        if (!goesOn(host_.box(kEntry, nameText, {}, {}, true, &name)))
            return false;
        QString invalidChar;
        if (const QString refusal = nymNameRefusal(name, invalidChar); !refusal.isEmpty()) {
            if (!retry(refusal))
                return false;
            continue;
        }
        QString hSub;
        if (!goesOn(host_.box(kEntry, hSubText, {}, {}, true, &hSub)))
            return false;
        if (const QString refusal = hSubRefusal(hSub); !refusal.isEmpty()) {
            wipe(hSub);
            if (!retry(refusal))
                return false;
            continue; // the name is asked again before the hSub string
        }
        name_ = name;
        hSub_ = hSub;
        wipe(hSub);
        break;
    }

    const QString passphraseText =
        QStringLiteral("Next type a passphrase in the box below.  This passphrase will be used to "
                       "decrypt your received ") +
        domain +
        QStringLiteral(" messages.  The passphrase should be greater than 25 characters for "
                       "maximum security.  Be sure to remember this passphrase.");
    for (;;) {
        QString passphrase;
        const BoxAnswer answer = host_.box(kEntry, passphraseText, {}, {}, false, &passphrase);
        if (!goesOn(answer)) {
            // The box may have filled the string although the user cancelled, so it is wiped on
            // this way out as well.
            wipe(passphrase);
            return false;
        }
        if (const QString refusal = passphraseRefusal(passphrase); !refusal.isEmpty()) {
            wipe(passphrase);
            if (!retry(refusal))
                return false;
            continue;
        }
        passphrase_ = passphrase;
        wipe(passphrase);
        break;
    }

    return goesOn(host_.box(
        kQuestion,
        QStringLiteral("You are now going to automatically create a pgp key pair that will be "
                       "used to decrypt your ") +
            domain +
            QStringLiteral(" messages.  Move the cursor around in the DOS window that appears and "
                           "wait for it to close.")));
}

// Feeds gpg the parameter text on standard input, so the passphrase does not appear among the
// process arguments. On success fingerprint_ names the new pair for the export, and for the
// removal if a later step fails.
bool NymSetupWizard::makeKeyPair()
{
    GpgRun run;
    run.withKeyrings = false;
    run.arguments = {QStringLiteral("--gen-key")};
    ProcessRequest request = gpgRequest(gpg_, run);
    request.input = keyGenerationParameters(
        name_, nymEmailAddress(name_, settings_.nymServerDomain), passphrase_, settings_.keyLength);
    request.inputIsSecret = true;
    // The parameter text now holds the passphrase and no later step needs the member, so it is
    // wiped before the long key generation and not after.
    wipe(passphrase_);
    const ProcessResult made = ExecAndWait(std::move(request), ShowMode::Console);
    // The agent was handed the new passphrase: it must not answer for it later.
    RunHiddenWait(gpgAgentFlushRequest(gpg_));

    // Success is judged by the fingerprint in gpg's status output: without one there is no key the
    // later steps could name, whatever the exit code.
    fingerprint_ = QString::fromLatin1(parseGpgStatus(made.statusOutput).createdKeyFingerprint);
    if (fingerprint_.isEmpty()) {
        // If gpg did not start there is no output to quote, and errorText is shown. Otherwise the
        // box gets the end of the output: of 500 characters, the last 160.
        fail(made.started() ? QStringLiteral("GnuPG did not create the key pair:\r") +
                                  made.output.trimmed().right(160)
                            : made.errorText);
        return false;
    }
    qCInfo(lcWizard) << "new key pair" << fingerprint_;
    return true;
}

bool NymSetupWizard::exportKey()
{
    // The hSub string's file lives only for the set-up, so it is not announced.
    host_.box(kNotice, QStringLiteral("Exporting new key to: /GnuPG/pubkey.asc, and key "
                                      "information to: /GnuPG/fingerprint.txt."));
    const QString publicKey = gpgPath("pubkey.asc");
    // An older file would make the size test below pass although nothing was exported, and gpg
    // would ask before overwriting it.
    QFile::remove(publicKey);
    GpgRun exportRun;
    exportRun.withKeyrings = false;
    exportRun.captureOutput = false;
    exportRun.arguments = {QStringLiteral("--armor"), QStringLiteral("--output"), publicKey,
                           QStringLiteral("--export"), fingerprint_};
    runGpg(gpg_, exportRun);
    // QFileInfo gives size 0 for a missing file too, so one test covers both an absent and an
    // empty export; the result of runGpg() is therefore not looked at.
    if (QFileInfo(publicKey).size() == 0) {
        fail(QStringLiteral("The new public key could not be exported to GnuPG/pubkey.asc."));
        return false;
    }

    GpgRun listing;
    listing.withKeyrings = false;
    listing.arguments = {QStringLiteral("--fingerprint"), fingerprint_};
    const GpgResult listed = runGpg(gpg_, listing);
    QString error;
    QByteArray hSubBytes = hSub_.toUtf8();
    // The && chain stops at the first failure, so error is not overwritten by a later step, and
    // the mint headers are changed only once both files are saved.
    const bool saved =
        saveNymFile(gpgPath("fingerprint.txt"), listed.process.output.toLatin1(), &error) &&
        saveNymFile(gpgPath("hSub.txt"), hSubBytes, &error) && fillMintHeaderName(name_, &error);
    wipe(hSubBytes);
    if (!saved)
        fail(error);
    return saved;
}

bool NymSetupWizard::packageForServer()
{
    QFile exported(gpgPath("pubkey.asc"));
    if (!exported.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("Cannot open ") + exported.fileName() + QStringLiteral(": ") +
             exported.errorString());
        return false;
    }
    const QString encryptedPath = programFolder() + QStringLiteral("encrypted.txt");
    // Removes a leftover from an earlier run, so that a file found below comes from this one.
    QFile::remove(encryptedPath);
    GpgRun encryption;
    encryption.withKeyrings = false;
    // The recipient is the full fingerprint that serverKeyInRing() matched, so gpg cannot pick
    // another key with a similar name. --always-trust keeps gpg from stopping at a key with no
    // trust assigned in this ring.
    encryption.arguments = {QStringLiteral("--armor"),     QStringLiteral("--always-trust"),
                            QStringLiteral("--recipient"), serverFingerprint_,
                            QStringLiteral("--output"),    encryptedPath,
                            QStringLiteral("--encrypt")};
    ProcessRequest request = gpgRequest(gpg_, encryption);
    // The package goes to gpg's standard input: the plain hSub string never lies on disk for it.
    request.input = nymPackageText(exported.readAll(), hSub_);
    request.inputIsSecret = true;
    GpgResult encrypting;
    encrypting.process = ExecAndWait(std::move(request), ShowMode::Console);
    encrypting.status = parseGpgStatus(encrypting.process.statusOutput);
    if (judgeRun(encrypting, GpgTask::Encrypt) != GpgOutcome::Succeeded ||
        !encrypting.process.exitedCleanly()) {
        ScrubAndDelete(encryptedPath);
        if (encrypting.process.end == ProcessResult::End::Stopped) {
            // Asked to end: no failure of gpg's to tell.
            host_.setStartupFailed();
            removeNewKeyPair();
        } else
            fail(gpgFailureText(encrypting));
        return false;
    }

    QFile encrypted(encryptedPath);
    if (!encrypted.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("Cannot open ") + encryptedPath + QStringLiteral(": ") +
             encrypted.errorString());
        return false;
    }
    host_.setWorkAreaText(nymConfigurationMessage(settings_.nymConfigAddress,
                                                  QString::fromLatin1(encrypted.readAll())));
    encrypted.close();
    ScrubAndDelete(encryptedPath);
    return true;
}

// Lets the user edit the message, updates the remailer statistics, then sends what stands in the
// work area and judges the result. From here on the work area, and not the encrypted file, is the
// source of the message.
void NymSetupWizard::send()
{
    const QString& domain = settings_.nymServerDomain;
    // Editing is open only while nonModalBox() runs; the text is read from the work area later,
    // when it is saved for Mixmaster, so the user's changes to the chain go along.
    host_.setWorkAreaEditable(true);
    host_.nonModalBox(
        QStringLiteral("You can change the 'Chain' parameters at this time if desired."));
    host_.setWorkAreaEditable(false);

    host_.box(kNotice, QStringLiteral("You now need to update the remailer statistics to insure "
                                      "that valid remailers are used.  Wait for the Stats window "
                                      "to close."));
    ProcessRequest stats;
    stats.program = fetcherProgram();
    stats.arguments = {QStringLiteral("-autoupdate")};
    stats.workingFolder = mixFolder();
    // The result is not looked at: a failed update does not stop the set-up.
    ExecAndWait(std::move(stats), ShowMode::OwnWindow);

    host_.box(kNotice,
              QStringLiteral("Finally, your packaged new public key and hsub needs to be sent to "
                             "the ") +
                  domain +
                  QStringLiteral(" server.  Diagnostic messages will appear in the main window.  "
                                 "You must be connected to the internet."),
              QStringLiteral("Send"), QString());
    // Asked to end meanwhile (the boxes no longer wait, the fetcher was stopped): nothing is sent
    // that the end would cut off half-way, and the set-up ends as an abandoned one does.
    if (terminationRequested()) {
        host_.setStartupFailed();
        return;
    }

    host_.showStatus(QStringLiteral("Sending mix, stand by..."));
    host_.repaint();
    QString error;
    if (!saveMailout(workAreaLines(host_.workAreaText()), &error)) {
        host_.hideStatus();
        fail(QStringLiteral("Cannot write ") + mailoutPath() + QStringLiteral(": ") + error);
        return;
    }
    const ProcessResult mixed = GetDosOutput(mixSendRequest());
    QString output = mixed.started() ? mixed.output : mixNotStartedText();
    // One final line break is taken off, CR LF tested first because its LF alone would match the
    // second test and leave the CR behind. One LF is then put back, so "ok" with CR LF becomes
    // "ok" with LF, and an empty line separates it from the line appended next.
    if (output.endsWith(QLatin1String("\r\n")))
        output.chop(2);
    else if (output.endsWith(QLatin1Char('\n')))
        output.chop(1);
    if (!output.isEmpty())
        output += QLatin1Char('\n');
    output += QStringLiteral("\nCONFIGURATION SENT: ") +
              settings_.now().toString(QStringLiteral("MM/dd/yyyy hh:mm:ss"));
    // If the send is then judged a failure, sendFailed() replaces this text.
    host_.setWorkAreaText(output);
    host_.repaint();
    host_.hideStatus();

    if (classifyMixSend(mixed, host_.workAreaText()) != MixSendOutcome::Sent) {
        sendFailed();
        return;
    }
    cleanUpMixSend(SenderLog::Scrub);
    // acceptNym() needs the hSub string, so the wipe has to come after it.
    host_.acceptNym(name_, hSub_);
    wipe(hSub_);
    host_.box(kNotice,
              QStringLiteral("After the program fully starts, click on the 'Download Messages' "
                             "button periodically to check for a confirmation reply.  This may "
                             "take a few hours.  You may stop and start the program between "
                             "checks."));
}

// Puts the unsent message back in the work area with an error line under it, then removes the new
// key pair. The message is read from the mailout file before cleanUpMixSend() runs; if it cannot
// be opened, the error line stands alone.
void NymSetupWizard::sendFailed()
{
    QFile sent(mailoutPath());
    QString reloaded =
        sent.open(QIODevice::ReadOnly) ? QString::fromUtf8(sent.readAll()) : QString();
    sent.close();
    if (!reloaded.isEmpty() && !reloaded.endsWith(QLatin1Char('\n')))
        reloaded += QLatin1Char('\n');
    host_.setWorkAreaText(reloaded + QStringLiteral("Error - message not sent ") +
                          settings_.now().toString(QStringLiteral("M/d/yyyy hh:mm:ss")));
    host_.box(kNotice, QStringLiteral("Error found trying to send keys with mix!  See if you can "
                                      "interpret the problem and restart the program.  Your keys "
                                      "have been deleted and must be recreated!"));
    host_.setStartupFailed();
    cleanUpMixSend(SenderLog::Scrub);
    removeNewKeyPair();
}

// Also works before a key exists, as when key generation itself failed: removeNewKeyPair() then
// finds fingerprint_ empty and does not call gpg.
void NymSetupWizard::fail(const QString& notice)
{
    host_.box(kNotice, notice);
    host_.setStartupFailed();
    removeNewKeyPair();
}

// The two files and the hSub string go even if no key was made; hSub.txt is left to the guard in
// run().
void NymSetupWizard::removeNewKeyPair()
{
    QFile::remove(gpgPath("pubkey.asc"));
    QFile::remove(gpgPath("fingerprint.txt"));
    wipe(hSub_);
    if (fingerprint_.isEmpty())
        return;
    GpgRun removal;
    removal.withKeyrings = false;
    removal.captureOutput = true;
    // Deleting by fingerprint hits exactly the pair made in this run and leaves another key with
    // the same address alone.
    removal.arguments = {QStringLiteral("--yes"), QStringLiteral("--delete-secret-and-public-key"),
                         fingerprint_};
    const GpgResult removed = runGpg(gpg_, removal);
    if (!removed.process.exitedCleanly())
        qCWarning(lcWizard).noquote()
            << "the new key pair could not be removed:" << removed.process.output.trimmed();
    // Cleared even when gpg failed, which is only logged, so a second call does not try again.
    fingerprint_.clear();
}

} // namespace vl
