#pragma once

#include <exception>
#include <utility>

namespace vl {

// Ends an operation without telling the user, when the program has been asked to end while the
// operation waits for an answer. It is thrown by the non-modal box's wait and must be caught by
// the handler that started the operation (see abortable), never left to cross the event loop.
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

// The program-wide request to end: set by the program when it decides to end and by a quit of
// the application that reaches a waiting box.
void requestTermination();
bool terminationRequested();
void clearTerminationRequest(); // for tests that end the program more than once

} // namespace vl
