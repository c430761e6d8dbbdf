#pragma once

#include <QPoint>

class QWidget;

namespace vl {

// Places a top-level window so that its frame's top-left corner lies at topLeft, the point that
// pos() gives back when the position is saved. On X11 the frame is known only once the window
// manager has framed the window, and a move before that places the client area there instead;
// so the frame's place is checked again for a short while after the move and corrected until
// it is right.
void placeFrame(QWidget& window, QPoint topLeft);

// Waits, with the windows painted and the user's input held, until the frame placed by
// placeFrame stands framed at topLeft, for at most a second: a box centred on the window meanwhile
// would be left where the window was.
void waitUntilPlaced(QWidget& window, QPoint topLeft);

// Centres the window on the screen it is on (its available part), before it is shown.
void centreOnScreen(QWidget& window);

} // namespace vl
