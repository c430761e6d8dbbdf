#pragma once

#include "gpg/gpg_command.h"
#include "gpg/work_area_operation.h"

#include <QString>
#include <optional>

namespace vl {

// One verification of a text through "txt.sig", which is scrubbed and deleted after the run.
struct Verification
{
    bool ran = false; // false: txt.sig could not be written or gpg not started (error says why)
    QString error;
    SignatureVerdict verdict = SignatureVerdict::Undefined;
    QString notice; // the modal notice, kind 1
};
Verification verifyText(const WorkAreaGpgContext& context, const QString& text);

// The notice of a verdict: its text, a line break and the detail line (gpg's line about a good
// or bad signature, else its last "gpg: " line, without the "gpg: "); for an undefined outcome
// the text and every "gpg: " line of the output instead. A signature by a revoked or expired key,
// and a good one by a key that nobody certified (signerNotCertified), get gpg's warning about the
// key as a third line.
QString verificationNotice(SignatureVerdict verdict, const QString& output,
                           bool signerNotCertified = false);
QString verificationDetailLine(const QString& output);
// gpg's first "WARNING: " or "Note: " line after its line about the signature, without the
// "gpg: "; empty when there is none.
QString verificationWarningLine(const QString& output);

// The signed text of a clear-signed message without its framing: the text between the armour
// header's end and the signature, followed by an empty line where the signature stood. Text
// before or after the signed block is dropped, since gpg did not vouch for it. Nothing when the
// text holds no complete clear-signed block.
std::optional<QString> signedText(const QString& text);

// "Verify": the verdict in one notice; after a good signature the work area holds only the
// signed text.
void VerifySignature1Click(WorkAreaGpgView& view, const WorkAreaGpgContext& context);

inline constexpr char kGoodSignatureText[] = "C>GOOD SIGNATURE";
inline constexpr char kBadSignatureText[] = "C>BAD SIGNATURE";
inline constexpr char kKeyNotAvailableText[] = "C>UNABLE TO VERIFY - KEY NOT AVAILABLE";
inline constexpr char kRevokedKeyText[] = "C>SIGNATURE BY A REVOKED KEY";
inline constexpr char kExpiredKeyText[] = "C>SIGNATURE BY AN EXPIRED KEY";
inline constexpr char kCorruptedHexText[] = "C>CORRUPTED SIGNATURE (HEX AREA)";
inline constexpr char kCorruptedCrcText[] = "C>CORRUPTED SIGNATURE (MALFORMED CRC)";
inline constexpr char kNoSignedMessageText[] = "C>NO PGP SIGNED MESSAGE FOUND TO VERIFY";
inline constexpr char kUndefinedErrorText[] = "C>Undefined error: ";

} // namespace vl
