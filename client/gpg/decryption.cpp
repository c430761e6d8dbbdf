/*
 * Decrypts the OpenPGP message in the work area by way of gpg and puts the plain text in its
 * place. DecryptMsg picks the path from the text: the signature check, the symmetric loop, or its
 * own loop, which tidies the armour before each run. Both loops go through decryptText, wipe the
 * passphrase once the run is over, tell a signature line, and only then branch on the outcome: a
 * refusal goes round again, a failure ends with a message, a success is formatted and shown.
 */
#include "gpg/decryption.h"

#include "secure_memory.h"

#include <QByteArray>
#include <algorithm>

namespace vl {
namespace {

constexpr qsizetype kHeaderLineMax = 255;
// Serves twice in reduceHeaders: as the number of leading lines the sort looks at, and as the
// fewest lines a reduced text must have to be used.
constexpr qsizetype kSortedHeaderLines = 4;
constexpr int kSymmetricKeyPacket = 3;

const char kDashEscapedBegin[] = "- -----BEGIN PGP MESSAGE-----";
const char kDashEscapedEnd[] = "- -----END PGP MESSAGE-----";

// The sort key of a kept header line: Date, From, To, Subject; 0 for any other line.
int headerKey(const QString& line)
{
    // The position in this table is the sort rank, so its order is the order of the sorted header.
    // The match is case-sensitive and includes the space: "Date: x" gives 1, "date: x" gives 0.
    static const char* const prefixes[] = {"Date: ", "From: ", "To: ", "Subject: "};
    for (int i = 0; i < 4; ++i) {
        if (line.startsWith(QLatin1String(prefixes[i])))
            return i + 1;
    }
    return 0;
}

// Where the header ends: the first empty line not followed by a "--_" line (an empty last line
// counts); 0 when there is none.
qsizetype headerEnd(const QStringList& lines)
{
    // With the lines "From: a", "", "--_b", "", "text" the empty line at 1 is passed over because
    // "--_b" follows, and 3 is returned. For reduceHeaders 0 means that no line counts as header,
    // so nothing is dropped.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).isEmpty() &&
            (i + 1 == lines.size() || !lines.at(i + 1).startsWith(QLatin1String("--_"))))
            return i;
    }
    return 0;
}

// The decrypted text as the work area shows it.
QString decryptedText(const DecryptionResult& result, const DecryptionOptions& options)
{
    QStringList lines = result.exchange.text.split(QLatin1Char('\n'));
    if (options.removeHeaders)
        lines = reduceHeaders(lines);
    QString text = lines.join(QLatin1Char('\n'));
    if (options.postVerify && !result.signatureLine.isEmpty())
        text += QStringLiteral("\n\n") + result.signatureLine;
    return text;
}

// A run that decrypted nothing: a message that was not encrypted is said to be so, any other
// failure told in gpg's words.
void tellFailure(DecryptionView& view, const DecryptionResult& result)
{
    if (result.exchange.gpg.status.plaintextWithoutDecryption())
        view.notice(QLatin1String(kNotEncryptedText));
    else
        view.errorBox(result.exchange.error);
}

// Tells the signature line, as gpg wrote it, when there is one.
void tellSignatureLine(DecryptionView& view, const DecryptionResult& result)
{
    if (!result.signatureLine.isEmpty())
        view.notice(QStringLiteral("C>") + result.signatureLine);
}

} // namespace

QString signatureLine(const GpgResult& result)
{
    // Without a signature in the status lines the output is not searched at all, so words in it
    // that merely look like a signature report are not shown.
    if (result.status.signatures.isEmpty())
        return {};
    for (QString line : result.process.output.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Only gpg's own lines: a recipient's user ID is printed on a line of its own.
        if (line.startsWith(QLatin1String("gpg: ")) &&
            line.contains(QLatin1String("signature from")))
            return line;
    }
    return {};
}

DecryptionResult decryptText(const WorkAreaGpgContext& context, bool withKeyrings,
                             const QString& ciphertext, const QString& passphrase)
{
    GpgRun run;
    // gpg names the output itself by dropping ".gpg", so this argument and both names in files
    // belong together: change one alone and runThroughFiles looks for a file that gpg did not
    // write.
    run.arguments = {QStringLiteral("--yes"), QStringLiteral("--decrypt-files"),
                     QStringLiteral("encrypt.txt.gpg")};
    run.withKeyrings = withKeyrings;
    run.passphrase = passphrase;
    const ExchangeFiles files{context.folder, QStringLiteral("encrypt.txt.gpg"),
                              QStringLiteral("encrypt.txt")};
    DecryptionResult result;
    result.exchange =
        runThroughFiles(context.gpg, files, ciphertext, std::move(run), GpgTask::Decrypt);
    result.signatureLine = signatureLine(result.exchange.gpg);
    return result;
}

std::optional<int> firstPacketTag(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype i = 0;
    // Testing the end of the line lets a dash-escaped begin line match too, which matters because
    // DecryptMsg gets here before it undoes the escape. Without a begin line i runs to the end and
    // the checks below return nothing.
    while (i < lines.size() && !lines.at(i).trimmed().endsWith(QLatin1String(kPgpMessageBegin)))
        ++i;
    // The armour headers end at the first empty line.
    while (++i < lines.size() && !lines.at(i).trimmed().isEmpty()) {
    }
    if (++i >= lines.size())
        return std::nullopt;
    const QByteArray start = QByteArray::fromBase64(lines.at(i).trimmed().left(4).toLatin1());
    if (start.isEmpty())
        return std::nullopt;
    const auto header = static_cast<unsigned char>(start.at(0));
    if (!(header & 0x80))
        return std::nullopt;
    // Bit 6 tells the two header formats apart. The new one keeps the tag in the low six bits:
    // 0xC3 & 0x3F is 3. The old one keeps it in bits 2 to 5, above the length type: 0x8C >> 2 is
    // 0x23, and & 0x0F gives 3.
    return (header & 0x40) ? header & 0x3f : (header >> 2) & 0x0f;
}

bool isSymmetricMessage(const QString& text)
{
    // An empty optional equals no number, so a text whose first packet can't be read counts as
    // symmetric only if the marker is in it.
    return text.contains(QLatin1String(kSymmetricMarker)) ||
           firstPacketTag(text) == kSymmetricKeyPacket;
}

QString undoArmourDashEscape(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.contains(QLatin1String(kDashEscapedBegin)))
            line = QLatin1String(kPgpMessageBegin);
        else if (line.contains(QLatin1String(kDashEscapedEnd)))
            line = QLatin1String(kPgpMessageEnd);
    }
    return lines.join(QLatin1Char('\n'));
}

QStringList withoutArmourNoise(QStringList lines)
{
    lines.removeIf([](const QString& line) {
        return line.contains(QLatin1String("**")) || line.contains(QLatin1String("Version"));
    });
    return lines;
}

QStringList firstArmouredMessage(const QStringList& lines)
{
    qsizetype first = 0;
    while (first < lines.size() && !lines.at(first).contains(QLatin1String(kPgpMessageBegin)))
        ++first;
    qsizetype last = first;
    while (last < lines.size() && !lines.at(last).contains(QLatin1String(kPgpMessageEnd)))
        ++last;
    // With the begin line at 2 and the end line at 6 this takes 5 lines. Without an end line last
    // equals the size and mid stops at the last line; without a begin line the result is empty.
    return lines.mid(first, last - first + 1);
}

QStringList reduceHeaders(const QStringList& lines)
{
    if (lines.isEmpty() || lines.first().contains(QLatin1String(kPgpMessageBegin)))
        return lines;
    const qsizetype headersEnd = headerEnd(lines);
    QStringList reduced;
    reduced.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i >= headersEnd || headerKey(lines.at(i)) != 0)
            reduced.append(lines.at(i));
    }
    if (reduced.size() < kSortedHeaderLines)
        return lines;
    // Only header lines move, and only among the places header lines hold: a body line that
    // happens to begin with "To: " stays where it is.
    const qsizetype firstEmpty = reduced.indexOf(QString());
    const qsizetype end =
        std::min(kSortedHeaderLines, firstEmpty < 0 ? reduced.size() : firstEmpty);
    QList<qsizetype> places;
    QStringList headers;
    for (qsizetype i = 0; i < end; ++i) {
        if (headerKey(reduced.at(i)) != 0) {
            places.append(i);
            headers.append(reduced.at(i));
        }
    }
    std::stable_sort(headers.begin(), headers.end(), [](const QString& a, const QString& b) {
        const int ka = headerKey(a);
        const int kb = headerKey(b);
        return ka != kb ? ka < kb : QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    // The sorted lines go back into the recorded places. "Subject: s", "x", "From: f", "Date: d"
    // has places 0, 2 and 3 and becomes "Date: d", "x", "From: f", "Subject: s".
    for (qsizetype k = 0; k < places.size(); ++k)
        reduced[places.at(k)] = headers.at(k).left(kHeaderLineMax);
    return reduced;
}

void DecryptSymmetric(DecryptionView& view, const WorkAreaGpgContext& context,
                      const DecryptionOptions& options)
{
    for (;;) {
        QString entered;
        if (!view.askPassphrase(QLatin1String(kSymmetricPromptText), QStringLiteral("Decrypt"),
                                QStringLiteral("Cancel"), entered)) {
            wipe(entered);
            return;
        }
        // The work area is read anew at each attempt and goes to gpg whole, without the tidying
        // that DecryptMsg does in its own loop.
        DecryptionResult result =
            decryptText(context, options.withKeyrings, view.workAreaText(), entered);
        wipe(entered);
        tellSignatureLine(view, result);
        if (result.exchange.outcome == GpgOutcome::PassphraseRefused) {
            view.showInvalidPassphrase();
            continue;
        }
        if (result.exchange.outcome == GpgOutcome::Failed) {
            tellFailure(view, result);
            return;
        }
        view.enableActionButtons();
        QString text = decryptedText(result, options);
        view.setWorkAreaText(text);
        wipe(text);
        wipe(result.exchange.text);
        return;
    }
}

void DecryptMsg(DecryptionView& view, const ClientState& state, const WorkAreaGpgContext& context,
                const DecryptionOptions& options)
{
    view.closeParamsPanel();
    view.hideStatusPanel();
    const QString text = view.workAreaText();
    // Asked first because a clear-signed text can have an encrypted message inside; "No" goes on
    // to the decryption below.
    if (text.contains(QLatin1String(kPgpSignedMessageBegin)) &&
        view.ask(QLatin1String(kCheckClearSignatureText), QStringLiteral("Yes"),
                 QStringLiteral("No"))) {
        view.verifySignature();
        return;
    }
    if (!text.contains(QLatin1String(kPgpMessageBegin))) {
        view.notice(QLatin1String(kNoPgpMessageText));
        return;
    }
    if (isSymmetricMessage(text)) {
        DecryptSymmetric(view, context, options);
        return;
    }
    // Set once a passphrase was refused. Without it a wrong session passphrase would be tried
    // again at each turn and the user never asked.
    bool retry = false;
    for (;;) {
        // The grid stays disabled through the retries, so every return from this loop has to
        // enable it again.
        view.setGridEnabled(false);
        std::optional<QString> passphrase =
            attemptPassphrase(view, state, context.sessionPassphraseOn && !retry);
        if (!passphrase) {
            view.setGridEnabled(true);
            return;
        }
        // The work area itself gets the unescaped armour, and keeps it if the decryption fails.
        // The noise lines are removed only from the copy passed to gpg.
        const QString unescaped = undoArmourDashEscape(view.workAreaText());
        if (unescaped != view.workAreaText())
            view.setWorkAreaText(unescaped);
        const QString ciphertext =
            firstArmouredMessage(withoutArmourNoise(unescaped.split(QLatin1Char('\n'))))
                .join(QLatin1Char('\n'));
        DecryptionResult result =
            decryptText(context, options.withKeyrings, ciphertext, *passphrase);
        wipe(*passphrase);
        tellSignatureLine(view, result);
        if (result.exchange.outcome == GpgOutcome::PassphraseRefused) {
            view.showInvalidPassphrase();
            retry = true;
            continue;
        }
        if (result.exchange.outcome == GpgOutcome::Failed) {
            tellFailure(view, result);
            view.setGridEnabled(true);
            return;
        }
        view.enableActionButtons();
        QString plain = decryptedText(result, options);
        view.setWorkAreaText(plain);
        wipe(result.exchange.text);
        // The plain text can be a further message, to be decrypted by another click; plain is
        // wiped only after this test has read it.
        if (plain.contains(QLatin1String(kPgpMessageBegin)))
            view.pointAtDecryptButton();
        wipe(plain);
        view.armGridTimer();
        view.setGridEnabled(true);
        return;
    }
}

} // namespace vl
