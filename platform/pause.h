#pragma once

#include <functional>

namespace vl {

// Every fixed pause of the programs goes through here. In the programs a pause is a timed wait
// that keeps the windows painted and returns early once the program is asked to end; tests replace
// it (usually with one that records and returns at once).
using PauseFunction = std::function<void(int milliseconds)>;

void pause(int milliseconds);

// Installs a replacement and returns the one it replaces; an empty function restores the default.
PauseFunction setPauseFunction(PauseFunction replacement);

} // namespace vl
