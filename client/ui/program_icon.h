#pragma once

#include <QIcon>

namespace vl {

// The program's image, for the window, the task bar and the tray: drawn, so that no image file
// has to be found at run time.
QIcon programIcon();

} // namespace vl
