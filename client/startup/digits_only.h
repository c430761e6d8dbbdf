#pragma once

#include <QString>

namespace vl {

// The decimal digits "0"-"9" of the text, in order; empty when there are none.
QString DigitsOnly(const QString& text);

} // namespace vl
