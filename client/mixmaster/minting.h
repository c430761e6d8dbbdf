#pragma once

#include "gpg/gpg_command.h"
#include "mixmaster/sending.h"
#include "startup/client_state.h"

#include <QString>
#include <QStringList>

namespace vl {

// What the mint needs of the main window besides what the send needs.
class MintView : public SendView
{
public:
    // The Params panel closed without the restart question, the status panel hidden.
    virtual void closeParamsPanel() = 0;
    virtual void hideStatus() = 0;
    // The progress bar hidden, the text in red on the status panel, which stays; the grid's
    // selection cleared.
    virtual void showOfflineStatus(const QString& text) = 0;
    // The statistics fetcher started through the shell in its own folder, not waited for.
    // False when it could not be started.
    virtual bool StartFetcherShell() = 0;
    // The clear-signing of the work area, as if the user had chosen it.
    virtual void clearSign() = 0;
    // The modal box, kind 21, masked: true with the text for the first button.
    virtual bool askPassphrase(const QString& prompt, QString& entered) = 0;
    // The red "Invalid Passphrase" panel for 2000 ms.
    virtual void showInvalidPassphrase() = 0;
};

// The settings a mint reads once at its start.
struct MintOptions
{
    bool offlineStart = false;
    bool encryptWarning = false;      // "Encrypt Warning"
    bool alwaysClearSign = false;     // "Always ClearSign"
    bool sessionPassphraseOn = false; // "Session Passphrase"
    bool saveSentOn = false;          // "savesent=1"
    bool mailVerifyOn = false;        // "mailverify=1"
    GpgSettings gpg;
    QString localUser; // the user's key as "--local-user" takes it
};

QString mintHeadersPath();  // P + "System/MintHeaders.txt": the header template
QString mintTrailersPath(); // P + "System/MintTrailers.txt": lines after the armoured message

// "From:", "To:" and "Subject:" all in the text (anywhere, case-sensitive): a reply.
bool holdsReplyHeaders(const QString& text);
// None of the three in the text.
bool holdsNoHeader(const QString& text);

// A reply's addresses swapped: the first line holding "From: " takes the old recipient (the
// text after "To: " in the first line holding it), then the first line holding "To: ", searched
// again, the old sender; each value at most 100 characters, empty when its line is missing.
void swapReplyAddresses(QStringList& lines);

// A new message: the template's lines, one empty line, then the text without its leading empty
// lines.
QStringList withHeaderTemplate(QStringList lines, const QStringList& headerTemplate);

// The first three lines longer than "From: ", "To: " and "Subject: " (a missing line is empty).
bool mintHeadersLookComplete(const QStringList& lines);

// The trailer text added after the last line (an empty text adds one empty line), then an empty
// line after the first "Subject: " line whose next line is not blank.
void addTrailers(QStringList& lines, const QString& trailers);

// The mint of the work area as one pass: statistics age, the checks, the plain copy, the
// headers while the user edits, the sent-messages record, the signing and encryption to the nym
// server's key with the user's passphrase, the trailers and the send. Every file holding the
// plain message or its encryption is scrubbed and deleted on every way out of the signing.
void MintMsg(MintView& view, const MintOptions& options, const ClientState& state);

} // namespace vl
