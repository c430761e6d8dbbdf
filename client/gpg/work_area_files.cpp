/*
 * Turns the work area's text into the bytes that gpg and the plain copy receive, and writes them
 * to disk. A text announced through rememberLatin1Text is recognised later by its digest and
 * encoded as Latin-1, any other as UTF-8. So that call has to come before the text is saved, and
 * one changed character is enough to end the match. Both save functions wipe their byte buffer
 * once the write has returned.
 */
#include "gpg/work_area_files.h"

#include "process/scrub.h"
#include "secure_memory.h"
#include "startup/startup_steps.h"
#include "text_decoding.h"

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <deque>

namespace vl {
namespace {

constexpr std::size_t kRememberedTexts = 16;

QByteArray digestOf(const QString& text)
{
    // Hashes the UTF-16 code units in memory, two bytes each: a text of 3 units gives 6 bytes.
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(text.constData()), text.size() * 2),
        QCryptographicHash::Sha256);
}

// GUI thread only, as every operation on the work area.
std::deque<QByteArray>& latin1Digests()
{
    static std::deque<QByteArray> digests;
    return digests;
}

bool readAsLatin1(const QString& text)
{
    const std::deque<QByteArray>& digests = latin1Digests();
    if (digests.empty())
        return false;
    const QByteArray digest = digestOf(text);
    return std::find(digests.begin(), digests.end(), digest) != digests.end();
}

} // namespace

void rememberLatin1Text(const QString& text)
{
    std::deque<QByteArray>& digests = latin1Digests();
    digests.push_back(digestOf(text));
    // The 17th digest pushes out the oldest. The same text remembered twice takes two places.
    if (digests.size() > kRememberedTexts)
        digests.pop_front();
}

QByteArray workAreaFileBytes(const QString& text)
{
    if (text.isEmpty())
        return {};
    // For "a\nb" the encoded size is 3 with 1 break and no closing one, so 3 + 1 + 2 = 6 bytes:
    // "a\r\nb\r\n". For "a\n" it is 2 + 1 + 0 = 3.
    QByteArray encoded = textBytes(text, readAsLatin1(text));
    const qsizetype breaks = encoded.count('\n');
    const bool closed = encoded.endsWith('\n');
    // Built at its final size, so no reallocation leaves an unwiped copy of the text behind.
    QByteArray bytes(encoded.size() + breaks + (closed ? 0 : 2), Qt::Uninitialized);
    qsizetype at = 0;
    for (const char c : std::as_const(encoded)) {
        if (c == '\n')
            bytes[at++] = '\r';
        bytes[at++] = c;
    }
    if (!closed) {
        bytes[at++] = '\r';
        bytes[at++] = '\n';
    }
    wipe(encoded);
    return bytes;
}

bool saveWorkAreaFile(const QString& path, const QString& text, QString* error)
{
    ScrubFile(path);
    QByteArray bytes = workAreaFileBytes(text);
    QString reason;
    const bool written = writeWorkingFile(path, bytes, &reason);
    wipe(bytes);
    if (!written && error)
        *error = path + QStringLiteral(": ") + reason;
    return written;
}

bool firstLineHoldsPgpMessage(const QString& text)
{
    // Only the first line counts, but the marker may stand anywhere in it; a message that starts
    // on the second line gives false.
    return text.section(QLatin1Char('\n'), 0, 0)
        .contains(QLatin1String("-----BEGIN PGP MESSAGE-----"));
}

bool saveWorkAreaCopy(const QString& text, QString* error)
{
    QByteArray bytes = workAreaFileBytes(text);
    const SaveResult saved = savePlainFile(savedWorkAreaPath(), bytes);
    wipe(bytes);
    if (!saved && error)
        *error = saved.error;
    return saved.ok;
}

} // namespace vl
