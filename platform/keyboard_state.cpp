/*
 * Answers modifier queries from one replaceable function, falling back to Qt while none is
 * installed.
 */
#include "keyboard_state.h"

#include <QGuiApplication>

namespace vl {
namespace {
ModifierQuery& query()
{
    static ModifierQuery q;
    return q;
}
} // namespace

Qt::KeyboardModifiers currentKeyboardModifiers()
{
    if (query())
        return query()();
    return QGuiApplication::queryKeyboardModifiers();
}

bool shiftHeld()
{
    return currentKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

ModifierQuery setModifierQuery(ModifierQuery replacement)
{
    // Moved out before the slot is overwritten, so the caller can reinstall it later.
    ModifierQuery previous = std::move(query());
    query() = std::move(replacement);
    return previous;
}

} // namespace vl
