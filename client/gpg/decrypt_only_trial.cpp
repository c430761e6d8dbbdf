/*
 * Tries one message body on gpg and reports whether it decrypted, working with fixed file names in
 * the given folder. CheckAllMsgs writes the command file, removes the old output, writes the
 * ciphertext, runs gpg and cleans up according to the verdict. A failed write ends the trial early
 * with error set; a refusal by gpg leaves error empty and accepted false.
 */
#include "gpg/decrypt_only_trial.h"

#include "process/process_runner.h"
#include "process/scrub.h"

#include <QDir>
#include <QFile>

namespace vl {
namespace {

const QString kCommandFile = QStringLiteral("dec.bat");
const QString kPlainFile = QStringLiteral("plain.txt");
const QString kOutputFile = QStringLiteral("encrypt.txt");
// Must stay kOutputFile plus ".gpg": "--decrypt-files" names its output by dropping that ending,
// and no "--output" is given.
const QString kInputFile = QStringLiteral("encrypt.txt.gpg");

bool writeWhole(const QString& path, const QByteArray& bytes, QString& error)
{
    QString reason;
    if (writeWorkingFile(path, bytes, &reason))
        return true;
    error = QStringLiteral("Could not write %1: %2").arg(path, reason);
    return false;
}

QString commandText(const ProcessRequest& request)
{
    QStringList words{QLatin1Char('"') + request.program + QLatin1Char('"')};
    words += request.arguments;
    return words.join(QLatin1Char(' '));
}

} // namespace

const QStringList& trialFileNames()
{
    static const QStringList names{kCommandFile, kPlainFile, kOutputFile, kInputFile};
    return names;
}

TrialOutcome CheckAllMsgs(const GpgSettings& settings, const QByteArray& body,
                          const QString& passphrase, const QString& folder)
{
    const QDir dir(folder);
    GpgRun run;
    run.arguments = {QStringLiteral("--decrypt-files"), kInputFile};
    run.workingFolder = folder;
    run.captureOutput = false;

    TrialOutcome outcome;
    // The command as it is run; the passphrase only ever goes to gpg's input.
    GpgRun shown = run;
    // An empty passphrase rather than nullopt, so that gpgRequest still sees a run that has one,
    // like the real run below.
    shown.passphrase = QString();
    if (!WriteBatFile(dir.filePath(kCommandFile), commandText(gpgRequest(settings, shown)),
                      &outcome.error)) {
        // On the right, outcome.error still holds the bare reason; the full message is built from
        // it before replacing it.
        outcome.error =
            QStringLiteral("Could not write %1: %2").arg(dir.filePath(kCommandFile), outcome.error);
        return outcome;
    }
    ScrubAndDelete(dir.filePath(kOutputFile));
    if (!writeWhole(dir.filePath(kInputFile), body, outcome.error))
        return outcome;

    run.passphrase = passphrase;
    const GpgResult result = runGpg(settings, std::move(run));
    outcome.accepted = judgeRun(result, GpgTask::Decrypt) == GpgOutcome::Succeeded &&
                       QFile::exists(dir.filePath(kOutputFile));
    if (outcome.accepted) {
        for (const QString& name : trialFileNames())
            ScrubAndDelete(dir.filePath(name));
    } else {
        ScrubAndDelete(dir.filePath(kOutputFile));
    }
    return outcome;
}

} // namespace vl
