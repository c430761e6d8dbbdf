#include "text_decoding.h"

#include "secure_memory.h"

#include <QStringDecoder>

namespace vl {

QString utf8OrLatin1(const QByteArray& bytes, bool* wasLatin1)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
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

bool fitsLatin1(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() > 0xff)
            return false;
    return true;
}

QByteArray textBytes(const QString& text, bool latin1)
{
    return latin1 && fitsLatin1(text) ? text.toLatin1() : text.toUtf8();
}

QString withLfLineEnds(QString text)
{
    const qsizetype first = text.indexOf(QLatin1String("\r\n"));
    if (first < 0)
        return text;
    // Compacted in place: each character moves at most once.
    QChar* data = text.data();
    const qsizetype size = text.size();
    qsizetype to = first;
    for (qsizetype from = first; from < size; ++from) {
        if (data[from] == u'\r' && from + 1 < size && data[from + 1] == u'\n')
            continue;
        data[to++] = data[from];
    }
    text.truncate(to);
    return text;
}

} // namespace vl
