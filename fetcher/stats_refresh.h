#pragma once

#include "wget_command.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace vl {

// The seven statistics files Mixmaster chooses remailers by, in the order they are fetched. The
// first comes from the pinger address, the others from the stats address followed by the name.
QStringList statsFileNames();

// "mm/dd/yyyy hh:nn:ss " before every log line of a run.
QString logTimeStamp(const QDateTime& time);
// The one line of timelog.txt: "mm/dd/yyyy hhnn".
QString timeLogText(const QDateTime& time);

struct RefreshInputs
{
    QString programFolder; // the fetcher's own folder, ending in "/"
    QString statsFolder;   // the folder field
    QString statsAddress;  // the URL box text, used as it stands
    QString pingerAddress;
    QString workingFolder; // where timelog.txt is written; empty when unknown
};

struct RefreshResult
{
    QStringList refreshed; // file names, in order
    QStringList failed;
    bool timeLogWritten = false;
    QString error; // a file that could not be created; the run ended there
};

// One refresh run: Wget once per file, a log line per file, and timelog.txt only when every file
// was refreshed, so stale statistics are never reported as fresh.
class StatsRefresh
{
public:
    std::function<void(int step, const QString& progressText)> stepStarted;
    std::function<void(const QString& line)> logLine;
    std::function<void()> processEvents;
    std::function<void()> stepsDone; // after the last step and its pause, before timelog.txt
    // Runs Wget with the arguments; the default runs P/Wget/wget.
    std::function<WgetOutcome(const QStringList& arguments)> wget;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    RefreshResult run(const RefreshInputs& inputs);

private:
    void log(const QString& line);
};

} // namespace vl
