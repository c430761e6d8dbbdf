#pragma once

#include "termination.h"

#include <exception>
#include <utility>

namespace vl {

// Ends an operation without telling the user, when the program has been asked to end while the
// operation waits for an answer. It is thrown by the non-modal box's wait and by a start-up step
// that the request to end cut short, and must be caught by the handler that started the operation
// (see abortable), never left to cross the event loop.
class SilentAbort : public std::exception
{
public:
    const char* what() const noexcept override { return "operation abandoned: program ending"; }
};

// Runs an operation that may be abandoned silently; false when it was.
template <typename Operation> bool abortable(Operation&& operation)
{
    try {
        std::forward<Operation>(operation)();
        return true;
    } catch (const SilentAbort&) {
        return false;
    }
}

// The request to end itself (platform/termination.h) is set by the program when it decides to
// end, by SIGTERM and SIGINT, and by a quit of the application that reaches a waiting box.

} // namespace vl
