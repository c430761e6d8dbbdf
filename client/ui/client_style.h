#pragma once

class QLineEdit;

namespace vl {

// A masked field shows "*" for each character typed, as designed, not the style's own bullet.
void showStarsWhenMasked(QLineEdit& field);

// Hints (tool tips) appear this many milliseconds after the pointer comes to rest on a control,
// in every window of the program.
void setHintPause(int milliseconds);

// The pause set last, or the style's own when none was set.
int hintPause();

} // namespace vl
