/*
 * Derives the tick, option text and warning after a click together.
 */
#include "params/option_toggles.h"

#include "startup/startup_steps.h"

namespace vl {

ThrowKeyIdState ThrowKeyID1Click(bool tickedBefore)
{
    const bool ticked = !tickedBefore;
    return {ticked, throwKeyIdsOption(ticked), !ticked};
}

} // namespace vl
