#pragma once

#include <Qt>
#include <functional>

namespace vl {

// The keyboard modifiers held at this moment, asked of the window system (not taken from the
// last input event, which does not exist yet while the program starts).
using ModifierQuery = std::function<Qt::KeyboardModifiers()>;

Qt::KeyboardModifiers currentKeyboardModifiers();
bool shiftHeld();

// Installs a replacement for tests and returns the one it replaces; an empty function restores
// the window system's query.
ModifierQuery setModifierQuery(ModifierQuery replacement);

} // namespace vl
