#pragma once

#include "file_helpers.h"
#include "qt_printers.h"

#include <QColor>
#include <QString>
#include <ostream>

// Colours print as names in failure messages.
inline void PrintTo(const QColor& colour, std::ostream* os)
{
    *os << colour.name().toStdString();
}
