/*
 * Keeps the ASCII digits of a text: "a1b2" gives "12"; other scripts' digits are dropped.
 */
#include "startup/digits_only.h"

namespace vl {

QString DigitsOnly(const QString& text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

} // namespace vl
