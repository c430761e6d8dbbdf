#pragma once

namespace vl {

// The process-wide request to end: SIGTERM, SIGINT, the end of the session, or the program's own
// decision to end. Once set, no box waits for an answer, pauses return at once and a child that
// is waited for is stopped. Plain C++ and async-signal-safe, so that a signal handler may set it
// and a blocking read may poll it.
void requestTermination() noexcept;
bool terminationRequested() noexcept;
// For tests that end the program more than once.
void clearTerminationRequest() noexcept;

} // namespace vl
