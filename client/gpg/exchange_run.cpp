/*
 * Passes text to gpg and back through files. runThroughFiles saves the input, runs gpg, has the
 * run judged and, after a success, reads the output with readExchangeFile, which leaves the
 * decoding to exchangeText. takeWorkAreaCopy uses the same reader for the saved plain copy.
 */
#include "gpg/exchange_run.h"

#include "process/scrub.h"
#include "secure_memory.h"
#include "startup/startup_steps.h"
#include "text_decoding.h"

#include <QDir>
#include <QFile>

namespace vl {

QString exchangeText(const QByteArray& bytes)
{
    bool latin1 = false;
    QString text = withLfLineEnds(utf8OrLatin1(bytes, &latin1));
    // Only one line end goes, and after the conversion to LF: "a\r\n\r\n" becomes "a\n", which
    // keeps the empty line.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // Remembered after the chop, so that it is the same string the caller gets.
    if (latin1)
        rememberLatin1Text(text);
    return text;
}

std::optional<QString> readExchangeFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    QString text = exchangeText(bytes);
    wipe(bytes);
    return text;
}

std::optional<QString> takeWorkAreaCopy(QString* error)
{
    const QString path = savedWorkAreaPath();
    if (!QFile::exists(path))
        return std::nullopt;
    std::optional<QString> text = readExchangeFile(path, error);
    // A copy that could not be read stays on disk, so its text is not lost.
    if (text)
        ScrubAndDelete(path);
    return text;
}

ExchangeResult runThroughFiles(const GpgSettings& settings, const ExchangeFiles& files,
                               const QString& inputText, GpgRun run, GpgTask task)
{
    const QDir folder(files.folder);
    const QString input = folder.filePath(files.input);
    const QString output = folder.filePath(files.output);
    ExchangeResult result;
    // A leftover output is never taken for this run's.
    ScrubAndDelete(output);
    // If the save fails gpg is not started, outcome keeps its default of Failed, and the
    // passphrase, not handed on to runGpg, has to be wiped here.
    if (saveWorkAreaFile(input, inputText, &result.error)) {
        run.workingFolder = files.folder;
        result.gpg = runGpg(settings, std::move(run));
        result.outcome = judgeRun(result.gpg, task);
        if (result.outcome == GpgOutcome::Succeeded) {
            if (std::optional<QString> text = readExchangeFile(output, &result.error))
                result.text = std::move(*text);
            else
                result.outcome = GpgOutcome::Failed;
        } else if (result.outcome == GpgOutcome::Failed)
            result.error = gpgFailureText(result.gpg);
    } else if (run.passphrase)
        wipe(*run.passphrase);
    ScrubAndDelete(input);
    ScrubAndDelete(output);
    return result;
}

} // namespace vl
