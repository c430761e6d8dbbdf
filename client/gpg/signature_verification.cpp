/*
 * Has gpg verify the work area's text, turns the outcome into one notice, and after a good
 * signature cuts the text down to what was signed. VerifySignature1Click takes the text once and
 * hands it to verifyText, which passes it to gpg through a file and gets the verdict from
 * judgeSignatures. The notice is then put together from that verdict and from lines picked out of
 * gpg's output. The output only supplies wording, while the verdict alone decides whether
 * signedText may replace the work area.
 */
#include "gpg/signature_verification.h"

#include "gpg/exchange_run.h"
#include "process/scrub.h"

#include <QDir>
#include <QStringList>

namespace vl {
namespace {

const char kSignatureBegin[] = "-----BEGIN PGP SIGNATURE-----";
const char kSignatureEnd[] = "-----END PGP SIGNATURE-----";
const char kGpgPrefix[] = "gpg: ";

// Splits at LF and drops one CR from each line's end, so "a\r\nb" and "a\nb" both give "a" and
// "b". A text that ends in a line break gives a last, empty line.
QStringList lines(const QString& text)
{
    QStringList split = text.split(QLatin1Char('\n'));
    for (QString& line : split) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return split;
}

// An armour line as it stands, give or take trailing blanks.
bool isArmourLine(const QString& line, const char* armour)
{
    // Only the end is trimmed. A marker quoted inside signed text is dash-escaped, as in "-
    // -----BEGIN PGP SIGNATURE-----", and so does not match.
    QString trimmed = line;
    while (trimmed.endsWith(QLatin1Char(' ')) || trimmed.endsWith(QLatin1Char('\t')))
        trimmed.chop(1);
    return trimmed == QLatin1String(armour);
}

QString verdictText(SignatureVerdict verdict)
{
    switch (verdict) {
    case SignatureVerdict::Good:
        return QLatin1String(kGoodSignatureText);
    case SignatureVerdict::Bad:
        return QLatin1String(kBadSignatureText);
    case SignatureVerdict::KeyNotAvailable:
        return QLatin1String(kKeyNotAvailableText);
    case SignatureVerdict::RevokedKey:
        return QLatin1String(kRevokedKeyText);
    case SignatureVerdict::ExpiredKey:
        return QLatin1String(kExpiredKeyText);
    case SignatureVerdict::CrcError:
        return QLatin1String(kCorruptedHexText);
    case SignatureVerdict::MalformedCrc:
        return QLatin1String(kCorruptedCrcText);
    case SignatureVerdict::NoSignedData:
        return QLatin1String(kNoSignedMessageText);
    case SignatureVerdict::Undefined:
        break;
    }
    // Shared by Undefined and by any value that has no case above.
    return QLatin1String(kUndefinedErrorText);
}

} // namespace

// A signature line ends the search at once, while other "gpg: " lines overwrite each other until
// the last one stands. From "gpg: Signature made ..." and then "gpg: Good signature from X" comes
// "Good signature from X".
QString verificationDetailLine(const QString& output)
{
    QString detail;
    for (const QString& line : lines(output)) {
        if (line.contains(QLatin1String("Good signature from")) ||
            line.contains(QLatin1String("BAD signature from"))) {
            detail = line;
            break;
        }
        if (line.contains(QLatin1String(kGpgPrefix)))
            detail = line;
    }
    return detail.remove(QLatin1String(kGpgPrefix));
}

QString verificationWarningLine(const QString& output)
{
    // Warnings that gpg prints before its signature line are passed over; only what follows that
    // line is taken as being about the key.
    bool afterSignatureLine = false;
    for (const QString& line : lines(output)) {
        if (line.contains(QLatin1String("Good signature from")) ||
            line.contains(QLatin1String("BAD signature from")))
            afterSignatureLine = true;
        else if (afterSignatureLine && (line.startsWith(QLatin1String("gpg: WARNING: ")) ||
                                        line.startsWith(QLatin1String("gpg: Note: "))))
            return line.mid(QLatin1String(kGpgPrefix).size());
    }
    return {};
}

QString verificationNotice(SignatureVerdict verdict, const QString& output, bool signerNotCertified)
{
    QString notice = verdictText(verdict) + QLatin1Char('\n');
    if (verdict != SignatureVerdict::Undefined) {
        // Just one line is taken here, as the verdict already says what happened. For an undefined
        // outcome, the loop further down quotes gpg's lines with their prefix still on.
        notice += verificationDetailLine(output);
        // gpg's own word on the key, which its line's "[unknown]" or "[revoked]" only hints at.
        const bool warned = verdict == SignatureVerdict::RevokedKey ||
                            verdict == SignatureVerdict::ExpiredKey ||
                            (verdict == SignatureVerdict::Good && signerNotCertified);
        if (const QString warning = warned ? verificationWarningLine(output) : QString();
            !warning.isEmpty())
            notice += QLatin1Char('\n') + warning;
        return notice;
    }
    for (const QString& line : lines(output)) {
        if (line.contains(QLatin1String(kGpgPrefix)))
            notice += line + QLatin1Char('\n');
    }
    return notice;
}

// The index only moves forward, and the ++i in a condition steps off the line where the loop
// before it stopped. With the opening marker at 0, "Hash: SHA256" at 1, an empty line at 2,
// "Hello" at 3 and the signature at 4 to 7, the loops stop at 0, 2, 4 and 7, and the result is
// "Hello\n".
std::optional<QString> signedText(const QString& text)
{
    const QStringList all = lines(text);
    qsizetype i = 0;
    while (i < all.size() && !isArmourLine(all.at(i), kPgpSignedMessageBegin))
        ++i;
    // The armour headers ("Hash: ...", however many) end at the first empty line.
    while (++i < all.size() && !all.at(i).trimmed().isEmpty()) {
    }
    QStringList signedLines;
    while (++i < all.size() && !isArmourLine(all.at(i), kSignatureBegin))
        signedLines.append(all.at(i));
    while (i < all.size() && !isArmourLine(all.at(i), kSignatureEnd))
        ++i;
    // One check covers each missing marker: once i has reached all.size(), the later loops end at
    // their first condition and i stays out of range.
    if (i >= all.size())
        return std::nullopt;
    // The empty last element makes join end the text with a line break.
    signedLines.append(QString());
    return signedLines.join(QLatin1Char('\n'));
}

Verification verifyText(const WorkAreaGpgContext& context, const QString& text)
{
    Verification verification;
    const QString file = QDir(context.folder).filePath(QStringLiteral("txt.sig"));
    if (saveWorkAreaFile(file, text, &verification.error)) {
        GpgRun run;
        run.arguments = {QStringLiteral("--verify"), QStringLiteral("txt.sig")};
        run.workingFolder = context.folder;
        const GpgResult result = runGpg(context.gpg, std::move(run));
        // Stays false when the write fails as well, so a caller tests ran first and reads verdict
        // and notice only when it is true.
        verification.ran = result.process.started();
        if (verification.ran) {
            verification.verdict = judgeSignatures(result);
            verification.notice = verificationNotice(verification.verdict, result.process.output,
                                                     result.status.signerNotCertified);
        } else
            verification.error = result.process.errorText;
    }
    // Outside the if, so that a failed write or start is followed by the clean-up too.
    ScrubAndDelete(file);
    return verification;
}

void VerifySignature1Click(WorkAreaGpgView& view, const WorkAreaGpgContext& context)
{
    // This one copy is both verified and stripped; reading the work area again after the notice
    // could pick up text that gpg never checked.
    const QString text = view.workAreaText();
    const Verification verification = verifyText(context, text);
    if (!verification.ran) {
        view.errorBox(verification.error);
        return;
    }
    view.notice(verification.notice);
    if (verification.verdict != SignatureVerdict::Good)
        return;
    // A good signature on text without a complete clear-signed block gives nothing here, and the
    // work area stays as it is.
    if (const std::optional<QString> plain = signedText(text))
        view.setWorkAreaText(*plain);
}

} // namespace vl
