/*
 * Checks a request and turns it into Wget arguments, then runs a program and reduces its end to
 * success or an error text. buildWgetCommand starts nothing, and runWget does not examine its
 * arguments, so ok() has to be consulted between the two: a refused request carries an empty
 * argument list.
 */
#include "wget_command.h"

#include "child_process.h"

#include <QProcess>

namespace vl {
namespace {

bool isFetchableAddress(const QString& address)
{
    static const QLatin1String schemes[] = {QLatin1String("http://"), QLatin1String("https://")};
    for (const QLatin1String scheme : schemes) {
        if (!address.startsWith(scheme, Qt::CaseInsensitive))
            continue;
        if (address.size() == scheme.size())
            return false;
        // One space, line break or control character anywhere refuses the whole address, so two
        // lines joined by pingerAddressFrom do not pass as one.
        for (const QChar c : address)
            if (c.isSpace() || c.category() == QChar::Other_Control)
                return false;
        return true;
    }
    return false;
}

} // namespace

WgetCommand buildWgetCommand(const QString& address, const QString& folder)
{
    if (folder.isEmpty())
        return {{}, QStringLiteral("no stats folder set")};
    if (address.isEmpty())
        return {{}, QStringLiteral("no address set")};
    if (!isFetchableAddress(address))
        return {{}, QStringLiteral("not an http:// or https:// address: ") + address};
    return {{QStringLiteral("-N"), QStringLiteral("-nd"), QStringLiteral("-P"), folder,
             QStringLiteral("--"), address},
            {}};
}

WgetOutcome runWget(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    // Nothing Wget prints is read; forwarded, it would land on the terminal that started us.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setProcessEnvironment(childEnvironment());
    process.start();
    // The -1 here and below means no time limit; the calling thread blocks until Wget ends.
    if (!process.waitForStarted(-1))
        return {false, QStringLiteral("Wget could not be started")};
    process.waitForFinished(-1);
    // Tested before the exit code, which is only meaningful after a normal exit.
    if (process.exitStatus() != QProcess::NormalExit)
        return {false, QStringLiteral("Wget crashed")};
    if (process.exitCode() != 0)
        return {false, QStringLiteral("Wget exit status %1").arg(process.exitCode())};
    return {true, {}};
}

} // namespace vl
