#pragma once

namespace vl {

// pingrove's program: the window, its message loop, and the state saved when it closes.
int MainProgram(int argc, char* argv[]);

} // namespace vl
