/*
 * Decodes bytes as UTF-8 first and falls back to Latin-1 on an error.
 */
#include "text_decoding.h"

#include "secure_memory.h"

#include <QStringDecoder>

namespace vl {

QString utf8OrLatin1(const QByteArray& bytes, bool* wasLatin1)
{
    // Stateless makes a sequence cut off at the end an error: a lone final E4 gives Latin-1 "ä".
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    const bool latin1 = utf8.hasError();
    if (latin1) {
        wipe(text);
        text = QString::fromLatin1(bytes);
    }
    if (wasLatin1)
        *wasLatin1 = latin1;
    return text;
}

} // namespace vl
