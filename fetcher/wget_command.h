#pragma once

#include <QString>
#include <QStringList>

namespace vl {

// One Wget run fetches one address into the statistics folder. Wget is never asked to recurse:
// a server could otherwise make it write any file it links to into Mixmaster's folder.
struct WgetCommand
{
    QStringList arguments; // empty when the request was refused
    QString error;         // why it was refused
    bool ok() const { return error.isEmpty(); }
};

// "-N -nd -P FOLDER -- ADDRESS": "--" keeps an address from being read as an option. Only
// http:// and https:// addresses are accepted, and the folder must be given.
WgetCommand buildWgetCommand(const QString& address, const QString& folder);

struct WgetOutcome
{
    bool ok = false;
    QString error; // "" when ok
};

// Runs the program with the arguments in the current working folder and waits for its end
// without a time limit. Standard input, output and error are the null device: nothing it prints
// is read. Only exit status 0 counts as success.
WgetOutcome runWget(const QString& program, const QStringList& arguments);

} // namespace vl
