/*
 * Turns the tick into the matching GnuPG option text and works out the state after a click.
 */
#include "option_toggles.h"

namespace vl {

QString throwKeyIdsOption(bool throwKeyId)
{
    return QString::fromLatin1(throwKeyId ? kThrowKeyIdsOption : kNoThrowKeyIdsOption);
}

ThrowKeyIdState ThrowKeyID1Click(bool tickedBefore)
{
    const bool ticked = !tickedBefore;
    return {ticked, throwKeyIdsOption(ticked), !ticked};
}

} // namespace vl
