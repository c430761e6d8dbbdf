#pragma once

#include "gpg/gpg_command.h"
#include "gpg/work_area_files.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace vl {

// The exchange files are written as work_area_files writes the work area. A file's lines as the
// work area shows them: CR LF or LF line ends, no empty line for the last line end; UTF-8, or
// Latin-1 where the bytes are not UTF-8 (remembered, so that the text goes back as it came).
QString exchangeText(const QByteArray& bytes);

std::optional<QString> readExchangeFile(const QString& path, QString* error = nullptr);

// The plain copy's text, which is then scrubbed and deleted; nothing when there is none.
std::optional<QString> takeWorkAreaCopy(QString* error = nullptr);

// One gpg run through its exchange files in folder: the input file holds the text, a leftover
// output file is removed first, the output file is read only when the status lines say the task
// was done, and both files are scrubbed and deleted whatever the outcome.
struct ExchangeFiles
{
    QString folder;
    QString input;  // bare name; the run's arguments name it
    QString output; // bare name, written by gpg
};
struct ExchangeResult
{
    GpgOutcome outcome = GpgOutcome::Failed;
    QString text;  // the output file's text, on success
    QString error; // on failure: why, as the user is told it
    GpgResult gpg; // the run itself; empty when it did not get that far
};
ExchangeResult runThroughFiles(const GpgSettings& settings, const ExchangeFiles& files,
                               const QString& inputText, GpgRun run, GpgTask task);

} // namespace vl
