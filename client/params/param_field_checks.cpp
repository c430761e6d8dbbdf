/*
 * Checks values from the Params fields and words the notice for a bad one; an empty value passes
 * the character check.
 */
#include "params/param_field_checks.h"

#include <algorithm>

namespace vl {

QString checkNoControlCharacters(const QString& caption, const QString& value)
{
    const bool clean = std::none_of(value.cbegin(), value.cend(),
                                    [](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
    if (clean)
        return {};
    return QStringLiteral("'%1' holds a control character (such as a tab or a line break). "
                          "Please correct it in the Params.")
        .arg(caption);
}

QString checkPort(std::int64_t port)
{
    // Compared at 64 bits, so 65616 is refused and not cut down to 80, as 16 bits would do.
    if (port >= 1 && port <= 65535)
        return {};
    return QStringLiteral("'Port' must be a number from 1 to 65535 (it is %1). Please correct it "
                          "in the Params.")
        .arg(port);
}

} // namespace vl
