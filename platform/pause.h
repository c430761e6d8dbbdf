#pragma once

#include <functional>

namespace vl {

// Every fixed pause of the programs goes through here. In the programs a pause is a timed wait
// that keeps the windows painted and returns early once the program is asked to end; tests replace
// it (usually with one that records and returns at once).
using PauseFunction = std::function<void(int milliseconds)>;

// What a pause does with the user's clicks and keys: a pause inside an operation holds them (they
// wait in the queue); the wait of a box that the user is to answer delivers them.
enum class PauseInput
{
    Held,
    Delivered,
};

void pause(int milliseconds, PauseInput input = PauseInput::Held);

// Installs a replacement and returns the one it replaces; an empty function restores the default.
PauseFunction setPauseFunction(PauseFunction replacement);

} // namespace vl
