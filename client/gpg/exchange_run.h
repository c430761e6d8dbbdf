#pragma once

#include "gpg/gpg_command.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace vl {

// The bytes of an exchange file for a work-area text: its lines in UTF-8, each followed by
// CR LF (an empty text gives an empty file).
QByteArray exchangeBytes(const QString& text);
// A file's lines as the work area shows them: CR LF or LF line ends, no empty line for the last
// line end; UTF-8, or Latin-1 where the bytes are not UTF-8.
QString exchangeText(const QByteArray& bytes);

// Writes the text as an exchange file, scrubbing an earlier file of that name first so that its
// old blocks are overwritten, not given back. False with *error set.
bool writeExchangeFile(const QString& path, const QString& text, QString* error = nullptr);
std::optional<QString> readExchangeFile(const QString& path, QString* error = nullptr);

// Scrubs the file where it lies, then deletes it; a missing file is left alone.
void scrubAndDelete(const QString& path);

// The plain copy of the work area, P + "System/msgtemp.txt", saved over an earlier one.
bool saveWorkAreaCopy(const QString& text, QString* error = nullptr);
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
