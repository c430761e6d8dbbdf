#include "gpg/gpg_command.h"

#include "secure_memory.h"
#include "startup/program_folder.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace vl {

bool GpgStatus::has(const QByteArray& keyword) const
{
    for (const QByteArray& line : lines) {
        if (line == keyword || line.startsWith(keyword + ' '))
            return true;
    }
    return false;
}

GpgStatus parseGpgStatus(const QByteArray& statusOutput)
{
    static const QByteArray prefix = QByteArrayLiteral("[GNUPG:] ");
    GpgStatus status;
    for (QByteArray line : statusOutput.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.startsWith(prefix))
            continue;
        line.remove(0, prefix.size());
        const qsizetype blank = line.indexOf(' ');
        const QByteArray keyword = blank < 0 ? line : line.left(blank);
        if (keyword == "DECRYPTION_OKAY")
            status.decryptionOkay = true;
        else if (keyword == "BADMDC")
            status.badMdc = true;
        else if (keyword == "DECRYPTION_FAILED")
            status.decryptionFailed = true;
        else if (keyword == "GOODSIG")
            status.goodSig = true;
        else if (keyword == "VALIDSIG") {
            status.validSig = true;
            if (blank > 0)
                status.validSigFingerprint = line.mid(blank + 1).split(' ').value(0);
        } else if (keyword == "BADSIG")
            status.badSig = true;
        else if (keyword == "ERRSIG")
            status.errSig = true;
        else if (keyword == "NO_PUBKEY")
            status.noPubkey = true;
        else if (keyword == "BAD_PASSPHRASE")
            status.badPassphrase = true;
        else if (keyword == "SIG_CREATED")
            status.sigCreated = true;
        else if (keyword == "END_ENCRYPTION")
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

QStringList gpgArguments(const GpgSettings& settings, const GpgRun& run)
{
    QStringList arguments{QStringLiteral("--batch"), QStringLiteral("--no-tty")};
    if (!settings.homeFolder.isEmpty())
        arguments << QStringLiteral("--homedir") << settings.homeFolder;
    if (run.withKeyrings && !settings.publicKeyring.isEmpty())
        arguments << QStringLiteral("--no-default-keyring") << QStringLiteral("--keyring")
                  << settings.publicKeyring;
    if (run.passphrase)
        arguments << QStringLiteral("--pinentry-mode") << QStringLiteral("loopback")
                  << QStringLiteral("--passphrase-fd") << QStringLiteral("0");
    if (run.withThrowKeyIds && (settings.throwKeyIdsOption == QLatin1String("--throw-keyids") ||
                                settings.throwKeyIdsOption == QLatin1String("--no-throw-keyids")))
        arguments << settings.throwKeyIdsOption;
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
        // Built at its final size, so no reallocation leaves an unwiped copy behind.
        QByteArray utf8 = run.passphrase->toUtf8();
        QByteArray line(utf8.size() + 1, '\n');
        std::copy(utf8.cbegin(), utf8.cend(), line.begin());
        wipe(utf8);
        request.input = std::move(line);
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
    if (!settings.homeFolder.isEmpty())
        request.arguments << QStringLiteral("--homedir") << settings.homeFolder;
    request.arguments << action << QStringLiteral("gpg-agent");
    return request;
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
    if (flush)
        RunHiddenWait(gpgAgentFlushRequest(settings));
    ProcessRequest request = gpgRequest(settings, run);
    if (run.passphrase)
        wipe(*run.passphrase);
    GpgResult result;
    result.process =
        run.captureOutput ? GetDosOutput(std::move(request)) : RunHiddenWait(std::move(request));
    if (flush)
        RunHiddenWait(gpgAgentFlushRequest(settings));
    result.status = parseGpgStatus(result.process.statusOutput);
    return result;
}

} // namespace vl
