/*
 * Holds one flag for the whole process; a request to end stays set until it is cleared explicitly.
 */
#include "silent_abort.h"

namespace vl {
namespace {

bool& requested()
{
    static bool flag = false; // GUI thread only
    return flag;
}

} // namespace

void requestTermination()
{
    requested() = true;
}
bool terminationRequested()
{
    return requested();
}
void clearTerminationRequest()
{
    requested() = false;
}

} // namespace vl
