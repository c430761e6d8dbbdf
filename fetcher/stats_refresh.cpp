/*
 * Fetches the statistics files one after another and reports through optional callbacks. Each file
 * ends up in either the refreshed or the failed list, and a failure does not stop the files after
 * it. The time log is written at the end if the failed list is empty. The run blocks its caller,
 * which can keep its window alive through processEvents.
 */
#include "stats_refresh.h"

#include "pause.h"
#include "save_file.h"

namespace vl {

QStringList statsFileNames()
{
    return {QStringLiteral("allpingers.txt"), QStringLiteral("pubring.mix"),
            QStringLiteral("mlist.txt"),      QStringLiteral("mlist2.txt"),
            QStringLiteral("rlist.txt"),      QStringLiteral("rlist2.txt"),
            QStringLiteral("type2.list")};
}

QString logTimeStamp(const QDateTime& time)
{
    return time.toString(QStringLiteral("MM/dd/yyyy HH:mm:ss "));
}

QString timeLogText(const QDateTime& time)
{
    return time.toString(QStringLiteral("MM/dd/yyyy HHmm"));
}

void StatsRefresh::log(const QString& line)
{
    if (logLine)
        logLine(line);
}

RefreshResult StatsRefresh::run(const RefreshInputs& inputs)
{
    RefreshResult result;
    const QStringList names = statsFileNames();
    const QString wgetProgram = inputs.programFolder + QStringLiteral("Wget/wget");

    pause(1000);
    for (int i = 0; i < names.size(); ++i) {
        const int step = i + 1;
        // Steps count from 1 for the display, so the first text is "1 of 7".
        if (stepStarted)
            stepStarted(step, QStringLiteral("%1 of %2").arg(step).arg(names.size()));
        // The pinger address is a complete address, while the stats address is joined to the name
        // as it stands and so must already end in "/".
        const QString address = i == 0 ? inputs.pingerAddress : inputs.statsAddress + names[i];
        const WgetCommand command = buildWgetCommand(address, inputs.statsFolder);
        // Starts out as a failure carrying the command's error: if the command could not be built,
        // Wget is not run and the file is logged as failed with that reason.
        WgetOutcome outcome{false, command.error};
        if (command.ok())
            outcome = wget ? wget(command.arguments) : runWget(wgetProgram, command.arguments);
        // Taken after the fetch, so the stamp tells when the file was finished.
        const QString stamp = logTimeStamp(now());
        if (outcome.ok) {
            result.refreshed.append(names[i]);
            log(stamp + QStringLiteral("Updated: ") + names[i]);
        } else {
            result.failed.append(names[i]);
            log(stamp + QStringLiteral("Failed: ") + names[i] + QStringLiteral(" (") +
                outcome.error + QLatin1Char(')'));
        }
        if (processEvents)
            processEvents();
    }
    pause(1000);

    // A plain text comparison: the same folder written differently, such as without its final "/",
    // also logs this line. The run goes on either way.
    if (inputs.statsFolder != inputs.programFolder)
        log(QStringLiteral("Pingrove program folder and Mix folder not ="));
    // Called after failed steps too, and before the time log, so it says nothing about success.
    if (stepsDone)
        stepsDone();

    if (result.failed.isEmpty()) {
        // An unknown working folder (removed while the program ran) must not become "/".
        const QByteArray line = timeLogText(now()).toLatin1() + "\r\n";
        if (inputs.workingFolder.isEmpty() ||
            !saveFile(inputs.workingFolder + QStringLiteral("/timelog.txt"), line)) {
            // Returning here skips the last processEvents call; the refreshed list still names
            // every file, and timeLogWritten stays false.
            result.error = QStringLiteral("Cannot create file timelog.txt.");
            return result;
        }
        result.timeLogWritten = true;
    } else {
        log(QStringLiteral("Not every file was updated: timelog.txt left as it was"));
    }
    if (processEvents)
        processEvents();
    return result;
}

} // namespace vl
