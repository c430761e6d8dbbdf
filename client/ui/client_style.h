#pragma once

class QLineEdit;
class QString;
class QWidget;

namespace vl {

// A new style sheet re-polishes the widget and repaints it whole, so the sheet it already has is
// not set again.
void setStyleSheetIfChanged(QWidget& widget, const QString& sheet);

// A masked field shows "*" for each character typed, as designed, not the style's own bullet.
void showStarsWhenMasked(QLineEdit& field);

// Hints (tool tips) appear this many milliseconds after the pointer comes to rest on a control,
// in every window of the program.
void setHintPause(int milliseconds);

// The pause set last, or the style's own when none was set.
int hintPause();

} // namespace vl
