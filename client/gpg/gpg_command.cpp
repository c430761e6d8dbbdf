/*
 * Builds the command line for one gpg run, starts the process, and turns its machine-readable
 * status lines into flags and verdicts. Data flows one way: settings and a run become a process
 * request, the finished process leaves status bytes, the parser fills a status record, and the
 * judging functions read that record without changing it. Output text matters only for armour
 * faults and for the message shown to the user. A run with a passphrase depends on order: empty
 * the agent's cache, build the request, wipe, run, empty the cache again.
 */
#include "gpg/gpg_command.h"

#include "secure_memory.h"
#include "startup/program_folder.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace vl {
namespace {

// gpg-error's codes, as the ERROR and FAILURE lines carry them.
constexpr int kErrBadPassphrase = 11;
constexpr int kErrNoPassphrase = 177; // loopback handed an empty line
constexpr int kErrCodeMask = 0xFFFF;  // the rest of the number names the error's source
constexpr int kErrsigNoPublicKey = 9; // ERRSIG's return code for a missing public key
// Counts the line breaks between the shown lines too. A single cleaned line is at most 163
// characters, so the newest line fits in any case.
constexpr qsizetype kFailureTextMax = 250;
constexpr qsizetype kFailureLineMax = 160;

// "ERROR location 67108875" or "ERROR location 11_BAD_PASSPHRASE": the code part.
std::optional<int> statusErrorCode(const QByteArray& line)
{
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 3)
        return std::nullopt;
    const QByteArray& code = fields.at(2);
    // Stops at the first non-digit, so "11_BAD_PASSPHRASE" yields 11. A plain 67108875 is
    // 0x0400000B, and the mask below leaves 0x000B, which is 11 again.
    qsizetype digits = 0;
    while (digits < code.size() && code.at(digits) >= '0' && code.at(digits) <= '9')
        ++digits;
    bool ok = false;
    // No digits at all, or a number too large for 64 bits, leaves ok false, and the line then
    // yields no code.
    const qulonglong value = code.left(digits).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return static_cast<int>(value & kErrCodeMask);
}

// The entry that verdict lines write to. Without a NEWSIG line the first verdict creates it, and
// later verdicts join it. The reference points into the list, so it must not be kept across the
// next append.
GpgStatus::Signature& currentSignature(GpgStatus& status)
{
    if (status.signatures.isEmpty())
        status.signatures.append(GpgStatus::Signature{});
    return status.signatures.last();
}

QStringList outputLines(const QString& output)
{
    // Empty lines are kept, including the one after a final line feed; gpgFailureText drops them
    // later.
    QStringList lines;
    for (QString line : output.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines.append(line);
    }
    return lines;
}

// gpg's own diagnostics: its lines, which begin with "gpg: ".
QStringList diagnosticLines(const QString& output)
{
    QStringList lines;
    for (const QString& line : outputLines(output)) {
        if (line.startsWith(QLatin1String("gpg: ")))
            lines.append(line);
    }
    return lines;
}

// A line as a box may show it: no control characters, not overly long.
QString cleanLine(const QString& line)
{
    QString clean;
    for (const QChar c : line)
        clean.append(c.unicode() < 0x20 || c.unicode() == 0x7f ? QLatin1Char(' ') : c);
    clean = clean.trimmed();
    if (clean.size() > kFailureLineMax)
        clean = clean.left(kFailureLineMax) + QStringLiteral("...");
    return clean;
}

} // namespace

// Matches the whole keyword, not a mere prefix: "NODATA" finds "NODATA" and "NODATA 1", but not
// "NODATAX".
bool GpgStatus::has(const QByteArray& keyword) const
{
    for (const QByteArray& line : lines) {
        if (line == keyword || line.startsWith(keyword + ' '))
            return true;
    }
    return false;
}

bool GpgStatus::signatureGood() const
{
    // With no signature the loop below would find no fault and report success, so unsigned input
    // has to be turned away first.
    if (signatures.isEmpty())
        return false;
    // Expired and revoked keys need no test of their own: EXPKEYSIG and REVKEYSIG arrive in place
    // of GOODSIG, so good stays false for them.
    for (const Signature& signature : signatures) {
        if (!signature.good || !signature.valid || signature.bad || signature.error)
            return false;
    }
    return true;
}

bool GpgStatus::plaintextWithoutDecryption() const
{
    // PLAINTEXT is also reported after a real decryption, so it counts only when every sign of a
    // decryption attempt is absent.
    return has("PLAINTEXT") && !has("BEGIN_DECRYPTION") && !decryptionOkay && !decryptionFailed;
}

bool GpgStatus::passphraseRefused() const
{
    return badPassphrase || missingPassphrase || errorCodes.contains(kErrBadPassphrase) ||
           errorCodes.contains(kErrNoPassphrase);
}

GpgStatus parseGpgStatus(const QByteArray& statusOutput)
{
    static const QByteArray prefix = QByteArrayLiteral("[GNUPG:] ");
    GpgStatus status;
    // Each line is handled as raw bytes, and anything without the prefix is ignored. Unknown
    // keywords set no flag but are still stored, so has() can find them.
    for (QByteArray line : statusOutput.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.startsWith(prefix))
            continue;
        line.remove(0, prefix.size());
        const qsizetype blank = line.indexOf(' ');
        const QByteArray keyword = blank < 0 ? line : line.left(blank);
        if (keyword == "NEWSIG")
            status.signatures.append(GpgStatus::Signature{});
        else if (keyword == "DECRYPTION_OKAY")
            status.decryptionOkay = true;
        else if (keyword == "BADMDC")
            status.badMdc = true;
        else if (keyword == "DECRYPTION_FAILED")
            status.decryptionFailed = true;
        else if (keyword == "GOODSIG") {
            // The flag on the status says that some signature of the run was good; the one on the
            // entry says which. With several signatures only the entries can show that all of them
            // passed.
            status.goodSig = true;
            currentSignature(status).good = true;
        } else if (keyword == "VALIDSIG") {
            status.validSig = true;
            currentSignature(status).valid = true;
            // With several signatures the fingerprint of the last VALIDSIG line remains.
            if (blank > 0)
                status.validSigFingerprint = line.mid(blank + 1).split(' ').value(0);
        } else if (keyword == "EXPKEYSIG")
            currentSignature(status).expiredKey = true;
        else if (keyword == "REVKEYSIG")
            currentSignature(status).revokedKey = true;
        else if (keyword == "TRUST_UNDEFINED" || keyword == "TRUST_NEVER")
            status.signerNotCertified = true;
        else if (keyword == "BADSIG") {
            status.badSig = true;
            currentSignature(status).bad = true;
        } else if (keyword == "ERRSIG") {
            status.errSig = true;
            GpgStatus::Signature& signature = currentSignature(status);
            signature.error = true;
            // Field 0 is the keyword itself, so the return code is field 6: in "ERRSIG KEYID 1 8
            // 00 1700000000 9" that is the 9. A shorter line gives an empty value and simply does
            // not match.
            if (line.split(' ').value(6) == QByteArray::number(kErrsigNoPublicKey))
                signature.noPubkey = true;
        } else if (keyword == "NO_PUBKEY") {
            status.noPubkey = true;
            // Marks an existing entry but never creates one, since the line is no verdict on a
            // signature. A lone NO_PUBKEY therefore leaves the list empty, and judgeSignatures
            // goes on to the diagnostics.
            if (!status.signatures.isEmpty())
                status.signatures.last().noPubkey = true;
        } else if (keyword == "BAD_PASSPHRASE")
            status.badPassphrase = true;
        else if (keyword == "MISSING_PASSPHRASE")
            status.missingPassphrase = true;
        else if (keyword == "SIG_CREATED")
            status.sigCreated = true;
        else if (keyword == "NODATA")
            status.noData = true;
        else if (keyword == "ERROR" || keyword == "FAILURE") {
            // A line without a readable code adds no number, yet it is stored below, so
            // has("ERROR") still sees it.
            if (const std::optional<int> code = statusErrorCode(line))
                status.errorCodes.append(*code);
        } else if (keyword == "END_ENCRYPTION")
            status.endEncryption = true;
        else if (keyword == "INV_RECP")
            status.invalidRecipient = true;
        else if (keyword == "INV_SGNR")
            status.invalidSigner = true;
        else if (keyword == "KEY_CREATED") // "KEY_CREATED <B|P|S> <fingerprint>"
            status.createdKeyFingerprint = line.split(' ').value(2);
        status.lines.append(line);
    }
    return status;
}

// The exit code plays no part here: a run succeeds only if the status lines confirm its task.
GpgOutcome judgeRun(const GpgResult& result, GpgTask task)
{
    const GpgStatus& status = result.status;
    if (!result.process.started())
        return GpgOutcome::Failed;
    const bool encrypted = status.endEncryption;
    bool done = false;
    switch (task) {
    case GpgTask::Decrypt:
        done = status.decryptionSucceeded();
        break;
    case GpgTask::Sign:
        done = status.sigCreated;
        break;
    case GpgTask::Encrypt:
        done = encrypted;
        break;
    case GpgTask::SignEncrypt:
        done = status.sigCreated && encrypted;
        break;
    }
    // Success is tested before refusal. A run that reported a bad passphrase for one key and then
    // finished its task counts as succeeded.
    if (done)
        return GpgOutcome::Succeeded;
    return status.passphraseRefused() ? GpgOutcome::PassphraseRefused : GpgOutcome::Failed;
}

SignatureVerdict judgeSignatures(const GpgResult& result)
{
    const GpgStatus& status = result.status;
    // One loop per verdict makes the ranking hold across all signatures: if the first lacks its
    // key and the third is bad, the answer is Bad. Merging the loops would let the order of the
    // signatures decide.
    for (const GpgStatus::Signature& signature : status.signatures) {
        if (signature.bad)
            return SignatureVerdict::Bad;
    }
    for (const GpgStatus::Signature& signature : status.signatures) {
        if (signature.error && signature.noPubkey)
            return SignatureVerdict::KeyNotAvailable;
    }
    for (const GpgStatus::Signature& signature : status.signatures) {
        if (signature.revokedKey)
            return SignatureVerdict::RevokedKey;
    }
    for (const GpgStatus::Signature& signature : status.signatures) {
        if (signature.expiredKey)
            return SignatureVerdict::ExpiredKey;
    }
    // An ERROR line: gpg stopped on the way (a second signed block, say), so not everything
    // in the text was checked.
    if (status.signatureGood() && !status.has("ERROR"))
        return SignatureVerdict::Good;
    // Ends here, for example, for a signature that failed for a reason other than a missing key,
    // for GOODSIG without VALIDSIG, or for good signatures followed by an ERROR line.
    if (!status.signatures.isEmpty())
        return SignatureVerdict::Undefined;
    const QString diagnostics = diagnosticLines(result.process.output).join(QLatin1Char('\n'));
    // The checksum faults come before the general case, because a run that also reported NODATA
    // would otherwise lose the more precise reason.
    if (diagnostics.contains(QLatin1String("CRC error")))
        return SignatureVerdict::CrcError;
    if (diagnostics.contains(QLatin1String("malformed CRC")))
        return SignatureVerdict::MalformedCrc;
    if (status.noData || diagnostics.contains(QLatin1String("no valid OpenPGP data found")) ||
        diagnostics.contains(QLatin1String("verify signatures failed")))
        return SignatureVerdict::NoSignedData;
    return SignatureVerdict::Undefined;
}

QString gpgFailureText(const GpgResult& result)
{
    if (!result.process.started())
        return result.process.errorText;
    if (result.process.end == ProcessResult::End::Stopped)
        return QLatin1String(kGpgStoppedText);
    QStringList lines = diagnosticLines(result.process.output);
    // Output without a "gpg: " line is used whole. This also serves gpgconf, whose messages
    // flushAgent passes through here.
    if (lines.isEmpty())
        lines = outputLines(result.process.output);
    QStringList shown;
    qsizetype length = 0;
    // Walks from the newest line back and prepends, so the kept lines stay in their original
    // order. Of repeated lines the latest occurrence is kept.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString line = cleanLine(lines.at(i));
        if (line.isEmpty() || shown.contains(line))
            continue;
        // Stops rather than skips, so no older line appears after a gap. With three different
        // lines of 100 characters, the count reaches 101, then 202; the third would make 303, so
        // two are shown.
        if (!shown.isEmpty() && length + line.size() + 1 > kFailureTextMax)
            break;
        shown.prepend(line);
        length += line.size() + 1;
    }
    if (!shown.isEmpty())
        return shown.join(QLatin1Char('\n'));
    if (result.process.end == ProcessResult::End::Crashed)
        return QStringLiteral("GnuPG ended abnormally.");
    return QStringLiteral("GnuPG ended with exit code %1.").arg(result.process.exitCode);
}

QStringList gpgArguments(const GpgSettings& settings, const GpgRun& run)
{
    QStringList arguments{QStringLiteral("--batch"), QStringLiteral("--no-tty")};
    if (!settings.homeFolder.isEmpty())
        arguments << QStringLiteral("--homedir") << settings.homeFolder;
    if (run.withKeyrings && !settings.publicKeyring.isEmpty())
        arguments << QStringLiteral("--no-default-keyring") << QStringLiteral("--keyring")
                  << settings.publicKeyring;
    // Makes gpg read the passphrase from standard input instead of asking through a pinentry
    // window. gpgRequest tests the same field to supply that input; one without the other would
    // leave gpg with no passphrase or with stray input.
    if (run.passphrase)
        arguments << QStringLiteral("--pinentry-mode") << QStringLiteral("loopback")
                  << QStringLiteral("--passphrase-fd") << QStringLiteral("0");
    if (run.withThrowKeyIds && (settings.throwKeyIdsOption == QLatin1String("--throw-keyids") ||
                                settings.throwKeyIdsOption == QLatin1String("--no-throw-keyids")))
        arguments << settings.throwKeyIdsOption;
    // Last, because gpg expects its options ahead of the command's file names.
    arguments += run.arguments;
    return arguments;
}

ProcessRequest gpgRequest(const GpgSettings& settings, const GpgRun& run)
{
    ProcessRequest request;
    request.program = settings.program;
    request.arguments = gpgArguments(settings, run);
    // Both ways of running must agree: left to the runner, the capturing way would start gpg in
    // its own folder, away from the files the command names.
    request.workingFolder = run.workingFolder.isEmpty() ? programFolder() : run.workingFolder;
    request.statusFdOption = QStringLiteral("--status-fd");
    request.output = run.captureOutput ? OutputMode::Capture : OutputMode::Discard;
    if (run.passphrase) {
        // The line feed ends the line gpg reads, so an empty passphrase arrives as an empty line.
        request.input = secretBetween({}, *run.passphrase, "\n");
        request.inputIsSecret = true;
    }
    return request;
}

QString gpgconfProgram(const GpgSettings& settings)
{
    if (!settings.gpgconfProgram.isEmpty())
        return settings.gpgconfProgram;
    // P + "GnuPG/gpg" is a link to the system's gpg; its gpgconf lies beside the real file.
    const QFileInfo real(QFileInfo(settings.program).canonicalFilePath());
    // The canonical path is empty when the program does not exist, as with a dangling link; the
    // search path is then the only place left to look.
    if (!real.filePath().isEmpty()) {
        const QFileInfo beside(real.absolutePath() + QStringLiteral("/gpgconf"));
        if (beside.isExecutable())
            return beside.filePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("gpgconf"));
}

namespace {

// "gpgconf [--homedir H] <action> gpg-agent".
ProcessRequest gpgAgentRequest(const GpgSettings& settings, const QString& action)
{
    ProcessRequest request;
    request.program = gpgconfProgram(settings);
    // Each home folder has its own agent, so this must be the home that gpg itself is given, or
    // another agent would be addressed.
    if (!settings.homeFolder.isEmpty())
        request.arguments << QStringLiteral("--homedir") << settings.homeFolder;
    request.arguments << action << QStringLiteral("gpg-agent");
    return request;
}

// Empties the agent's passphrase cache; the reason when that did not work.
std::optional<QString> flushAgent(const GpgSettings& settings)
{
    const ProcessResult flushed = GetDosOutput(gpgAgentFlushRequest(settings));
    if (flushed.exitedCleanly())
        return std::nullopt;
    // Wrapped as a gpg result only so that gpgFailureText can word the reason.
    GpgResult failed;
    failed.process = flushed;
    if (!flushed.started())
        failed.process.errorText = QStringLiteral("gpgconf cannot be run.");
    return QLatin1String(kAgentFlushFailedText) + gpgFailureText(failed);
}

} // namespace

ProcessRequest gpgAgentFlushRequest(const GpgSettings& settings)
{
    return gpgAgentRequest(settings, QStringLiteral("--reload"));
}

ProcessRequest gpgAgentKillRequest(const GpgSettings& settings)
{
    return gpgAgentRequest(settings, QStringLiteral("--kill"));
}

GpgResult runGpg(const GpgSettings& settings, GpgRun run)
{
    const bool flush = run.passphrase.has_value();
    if (flush) {
        if (std::optional<QString> failure = flushAgent(settings)) {
            // This early return needs its own wipe, as the one further down is not reached.
            wipe(*run.passphrase);
            GpgResult result;
            // Shaped like a gpg that could not start, with the reason where gpgFailureText looks
            // for it. The status stays empty, so judgeRun answers Failed and not
            // PassphraseRefused.
            result.process.end = ProcessResult::End::FailedToStart;
            result.process.errorText = *failure;
            return result;
        }
    }
    // Must precede the wipe, since the request takes the passphrase into its input. Wiping right
    // after means this copy is gone before gpg starts.
    ProcessRequest request = gpgRequest(settings, run);
    if (run.passphrase)
        wipe(*run.passphrase);
    GpgResult result;
    result.process =
        run.captureOutput ? GetDosOutput(std::move(request)) : RunHiddenWait(std::move(request));
    // Keeps the passphrase just used from staying in the agent's cache. The result is ignored, as
    // gpg has already finished; the next run with a passphrase flushes first in any case.
    if (flush)
        RunHiddenWait(gpgAgentFlushRequest(settings));
    result.status = parseGpgStatus(result.process.statusOutput);
    return result;
}

} // namespace vl
