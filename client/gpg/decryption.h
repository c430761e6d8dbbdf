#pragma once

#include "gpg/exchange_run.h"
#include "gpg/work_area_operation.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace vl {

// What the decryption needs of the window beyond the work area and the boxes.
class DecryptionView : public WorkAreaGpgView
{
public:
    // Closes the Params panel without its question.
    virtual void closeParamsPanel() = 0;
    virtual void hideStatusPanel() = 0;
    // The verification of a clear-signed text, when the user asks for it.
    virtual void verifySignature() = 0;
    virtual void setGridEnabled(bool enabled) = 0;
    // The action buttons enabled again (the decrypted text is in).
    virtual void enableActionButtons() = 0;
    // The pointer onto "Decrypt Message": the text holds another message.
    virtual void pointAtDecryptButton() = 0;
    // The grid's deferred step armed.
    virtual void armGridTimer() = 0;
};

struct DecryptionOptions
{
    bool withKeyrings = false;  // "Use user defined GnuPG paths" ticked now
    bool removeHeaders = false; // "Remove headers"
    bool postVerify = false;    // "postverify=1"
};

// "Decrypt Message": a clear-signed text may be verified instead; a symmetric message is
// decrypted with a passphrase of its own; any other message with the session passphrase (while
// "Session Passphrase" is ticked and it was not refused in this run) or one asked for. A
// refused passphrase is asked again; any other failure, a manipulated message included, is
// told in the error box and shows no text.
void DecryptMsg(DecryptionView& view, const ClientState& state, const WorkAreaGpgContext& context,
                const DecryptionOptions& options);
// The symmetric branch: asks "Enter Symmetrical Passphrase:" at every attempt.
void DecryptSymmetric(DecryptionView& view, const WorkAreaGpgContext& context,
                      const DecryptionOptions& options);

// One decryption of the ciphertext through "encrypt.txt.gpg" and "encrypt.txt".
struct DecryptionResult
{
    ExchangeResult exchange;
    QString signatureLine; // gpg's line about the message's signature; empty without one
};
DecryptionResult decryptText(const WorkAreaGpgContext& context, bool withKeyrings,
                             const QString& ciphertext, const QString& passphrase);

// The first of gpg's lines that holds "signature from", when the run checked a signature.
QString signatureLine(const GpgResult& result);

// The tag of the first packet of the first armoured message in the text; nothing when there is
// no readable one.
std::optional<int> firstPacketTag(const QString& text);
// The designed marker "jA0EA" (a passphrase packet for an older cipher), or a first packet that
// is a passphrase packet (tag 3), as gpg 2.2 writes for AES.
bool isSymmetricMessage(const QString& text);

// Each line that holds a dash-escaped armour line of a message becomes that line.
QString undoArmourDashEscape(const QString& text);
// The lines without those holding "**" or "Version".
QStringList withoutArmourNoise(QStringList lines);
// The lines of the first armoured message, from its first armour line through its last (or the
// end): gpg 2.2 takes a clear-signed text around a message for the signed text, not the message.
QStringList firstArmouredMessage(const QStringList& lines);

// "Remove headers": the header lines other than "From: ", "To: ", "Subject: " and "Date: " are
// dropped, and the header lines among the first four are sorted Date, From, To, Subject (each
// cut to 255 characters), in the places where header lines stood. A text of fewer than four
// lines after the drop, or one that is itself a message, is left as it is.
QStringList reduceHeaders(const QStringList& lines);

inline constexpr char kCheckClearSignatureText[] = "C>Do you want to check the clear signature?";
inline constexpr char kNoPgpMessageText[] = "C*No PGP message in window to decrypt!";
inline constexpr char kNotEncryptedText[] =
    "C*The message is not encrypted (no decryption took place).";
inline constexpr char kSymmetricPromptText[] = "Enter Symmetrical Passphrase:";
inline constexpr char kSymmetricMarker[] = "jA0EA";

} // namespace vl
