#pragma once

#include "gpg/gpg_command.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vl {

struct TrialOutcome
{
    bool accepted = false;
    // Set when a file of the trial could not be written; the download ends with it.
    QString error;
};

// The trial decryption of decrypt-only mode: the article body is written to "encrypt.txt.gpg"
// in folder (normally P) and gpg decrypts it there with the all-messages passphrase on its
// standard input. The article is accepted only when gpg reports a sound decryption
// (DECRYPTION_OKAY, without BADMDC or DECRYPTION_FAILED) and wrote "encrypt.txt": a literal-data
// message, which anyone can make without a key, yields a plain text but no decryption.
//
// "encrypt.txt" is scrubbed and deleted before the run, so a plain text left by an earlier run
// can never count, and after a refused run, so none is left behind. "dec.bat" holds the command
// (never the passphrase), for the user to see what was run; after an accepted run it, "plain.txt",
// "encrypt.txt" and "encrypt.txt.gpg" are scrubbed and deleted, after a refused one "dec.bat"
// and "encrypt.txt.gpg" stay until the next trial overwrites them.
TrialOutcome CheckAllMsgs(const GpgSettings& settings, const QByteArray& body,
                          const QString& passphrase, const QString& folder);

// The files of the trial, in the order they are removed after a match.
const QStringList& trialFileNames();

} // namespace vl
