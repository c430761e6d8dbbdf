#pragma once

#include "file_helpers.h"

#include <QColor>
#include <QString>
#include <ostream>

// Colours print as names in failure messages.
inline void PrintTo(const QColor& colour, std::ostream* os)
{
    *os << colour.name().toStdString();
}

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
