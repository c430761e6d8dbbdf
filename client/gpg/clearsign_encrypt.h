#pragma once

#include "gpg/exchange_run.h"
#include "gpg/work_area_operation.h"

#include <QString>
#include <optional>

namespace vl {

// The three ways a text becomes an OpenPGP block, each one gpg run through its exchange files
// in context.folder ("sign.txt"/"sign.sig", "plain.txt"/"enc.gpg", "sym.txt"/"sym.gpg"), which
// are scrubbed and deleted afterwards whatever the outcome. The result's text is gpg's armoured
// output on success; a refused passphrase and every other failure (with gpg's words) are told
// apart.

// Clear-signs the text with the user's key (context.localUser).
ExchangeResult clearSignText(const WorkAreaGpgContext& context, const QString& text,
                             const QString& passphrase);
// Encrypts the text to the recipient (a fingerprint or an address, lower-cased), signed with
// the user's key when a passphrase for it is given. The key ids go into the packets or not as
// the settings' "--throw-keyids" option says.
ExchangeResult encryptText(const WorkAreaGpgContext& context, const QString& text,
                           const QString& recipient, const std::optional<QString>& signPassphrase);
ExchangeResult symmetricEncryptText(const WorkAreaGpgContext& context, const QString& text,
                                    const QString& passphrase);

// The commands on the work area. Each asks again after a refused passphrase and ends on
// success, on the second button of a question or prompt, on an empty work area, or on another
// failure, which the error box tells.

// The session passphrase is used while "Session Passphrase" is ticked, until it is refused once.
void ClearsignMessageClick(WorkAreaGpgView& view, const ClientState& state,
                           const WorkAreaGpgContext& context);
// To state.EncryptRecipient; with sign ("(Sign)" ticked) the session passphrase whenever
// "Session Passphrase" is ticked, else one is asked.
void EncryptToClick(WorkAreaGpgView& view, const ClientState& state,
                    const WorkAreaGpgContext& context, bool sign);
// With a passphrase asked for each attempt; the work area's plain copy is saved first unless it
// already holds an encrypted message.
void SymmetricEncryptClick(WorkAreaGpgView& view, const WorkAreaGpgContext& context);
// "Return origional msg": the plain copy back into the work area, once.
void ReturnOrigionalMsg1Click(WorkAreaGpgView& view);

inline constexpr char kNoDataToSignText[] = "C*No data in window to Sign.";
inline constexpr char kNoDataToEncryptText[] = "C*No data in window to encrypt.";
inline constexpr char kEncryptQuestionText[] = "C*Encrypt the data in the window?";
inline constexpr char kSymmetricQuestionText[] = "C*Symmetrically encrypt the data in the window?";

} // namespace vl
