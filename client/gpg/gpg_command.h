#pragma once

#include "process/process_runner.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vl {

// What every GnuPG run shares, as the settings give it. Values, not quoted option texts: they
// become single arguments.
struct GpgSettings
{
    QString program;       // the gpg program, normally P + "GnuPG/gpg"
    QString homeFolder;    // "--homedir" value; empty: gpg's default home
    QString publicKeyring; // "--no-default-keyring --keyring" value; empty: the home's rings
    // Only tested for existence by the caller: gpg 2.2 keeps secret keys in the home folder's
    // private-keys-v1.d, and its "--secret-keyring" option merely warns, so it is never passed.
    QString secretKeyring;
    QString throwKeyIdsOption; // "--throw-keyids" or "--no-throw-keyids"; anything else is ignored
    // Empty: the gpgconf beside the real gpg program file, else the one on the search path.
    QString gpgconfProgram;
};

// One run: the operation's own options, files and command.
struct GpgRun
{
    QStringList arguments;
    // Where the run's bare file names lie; empty: P, where the operations keep their files.
    QString workingFolder;
    bool withKeyrings = true;     // the key-ring options, when the settings name a ring
    bool withThrowKeyIds = false; // encryptions to a key
    bool captureOutput = true;    // the capturing way; otherwise the hidden way
    // Handed to gpg on standard input, followed by a single LF (a CR would become part of it).
    std::optional<QString> passphrase;
};

// What gpg reported through its status lines. Outcomes are decided from these, never from
// phrases in the output, which may come from a user ID.
struct GpgStatus
{
    QList<QByteArray> lines; // the status lines without their "[GNUPG:] " prefix
    bool decryptionOkay = false;
    bool badMdc = false;
    bool decryptionFailed = false;
    bool goodSig = false;
    bool validSig = false;
    bool badSig = false;
    bool errSig = false;
    bool noPubkey = false;
    bool badPassphrase = false;
    bool sigCreated = false;
    bool endEncryption = false;
    bool invalidRecipient = false; // INV_RECP: no usable key for a recipient
    bool invalidSigner = false;    // INV_SGNR: no usable secret key for the signer
    QByteArray validSigFingerprint;
    QByteArray createdKeyFingerprint; // KEY_CREATED: the new key's fingerprint
    bool noData = false;              // NODATA: no OpenPGP data where some was expected
    bool missingPassphrase = false;   // MISSING_PASSPHRASE
    // TRUST_UNDEFINED or TRUST_NEVER: a signing key whose validity is unknown (nobody certified
    // that it belongs to the person its user ID names) or explicitly none.
    bool signerNotCertified = false;
    // The error codes (gpg-error's code, without its source) of the ERROR and FAILURE lines.
    QList<int> errorCodes;

    // One checked signature: from its NEWSIG line (or the first verdict without one) to the next.
    struct Signature
    {
        bool good = false;  // GOODSIG
        bool valid = false; // VALIDSIG
        bool bad = false;   // BADSIG
        bool error = false; // ERRSIG: it could not be checked
        bool noPubkey = false;
        bool expiredKey = false; // EXPKEYSIG: good, but made by a key that has expired
        bool revokedKey = false; // REVKEYSIG: good, but made by a key that has been revoked
        bool operator==(const Signature&) const = default;
    };
    QList<Signature> signatures;

    bool has(const QByteArray& keyword) const;
    bool decryptionSucceeded() const { return decryptionOkay && !badMdc && !decryptionFailed; }
    // gpg found plain (literal or only signed) data where an encrypted message was expected: it
    // wrote it out without decrypting anything.
    bool plaintextWithoutDecryption() const;
    // Every signature of the run is good and valid.
    bool signatureGood() const;
    // gpg was handed a wrong passphrase or none: the one failure for which asking again helps.
    bool passphraseRefused() const;
};

struct GpgResult
{
    ProcessResult process;
    GpgStatus status;
};

GpgStatus parseGpgStatus(const QByteArray& statusOutput);

// How a run that was to write a file ended, from its status lines alone.
enum class GpgOutcome
{
    Succeeded,
    PassphraseRefused, // asking for the passphrase again may help
    Failed,            // anything else: gpg's own words say why (gpgFailureText)
};
// What a run was to do, which its status lines must confirm.
enum class GpgTask
{
    Decrypt,     // DECRYPTION_OKAY, and neither BADMDC nor DECRYPTION_FAILED
    Sign,        // SIG_CREATED
    Encrypt,     // END_ENCRYPTION
    SignEncrypt, // both
};
GpgOutcome judgeRun(const GpgResult& result, GpgTask task);

// The outcome of "--verify". Good only when every signature is good and valid and nothing went
// wrong on the way; a bad or uncheckable signature whatever a user ID says. The armour faults
// are told apart by gpg's own diagnostics, which the status lines do not, and only when no
// signature was checked, so that no user ID is among the lines read.
enum class SignatureVerdict
{
    Good,
    Bad,
    KeyNotAvailable,
    RevokedKey, // the signature is good, its key revoked
    ExpiredKey, // the signature is good, its key expired
    CrcError,
    MalformedCrc,
    NoSignedData,
    Undefined,
};
SignatureVerdict judgeSignatures(const GpgResult& result);

// Why a run failed, for the user: the runner's error when gpg could not be started, that it was
// stopped when the program was asked to end, else gpg's own diagnostics (its last lines that fit
// one box), else its exit.
QString gpgFailureText(const GpgResult& result);

// The argument list after the program: "--batch --no-tty", the home folder, the key ring, the
// passphrase options when a passphrase is handed over, "--throw-keyids" where asked, then the
// run's own arguments. The status descriptor is put in front by the runner.
QStringList gpgArguments(const GpgSettings& settings, const GpgRun& run);
// The whole request; the passphrase line is its (secret) standard input.
ProcessRequest gpgRequest(const GpgSettings& settings, const GpgRun& run);

QString gpgconfProgram(const GpgSettings& settings);
// "gpgconf [--homedir H] --reload gpg-agent": makes the agent forget cached passphrases, so a
// wrong passphrase right after a right one is refused.
ProcessRequest gpgAgentFlushRequest(const GpgSettings& settings);
// "gpgconf --homedir H --kill gpg-agent": ends the agent of that home, at the program's close.
ProcessRequest gpgAgentKillRequest(const GpgSettings& settings);

// Runs gpg the capturing or the hidden way; a run handed a passphrase has the agent's cache
// flushed before and after it, and the passphrase copies wiped. When the flush before the run
// fails, gpg is not started (a cached passphrase could make a wrong one pass): the result is
// then FailedToStart with the reason in its errorText.
GpgResult runGpg(const GpgSettings& settings, GpgRun run);

inline constexpr char kGpgStoppedText[] = "GnuPG was stopped: the program is ending.";
inline constexpr char kAgentFlushFailedText[] =
    "The passphrase cache of gpg-agent could not be emptied, so GnuPG was not run: ";

} // namespace vl
