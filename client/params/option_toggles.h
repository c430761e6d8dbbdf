#pragma once

#include <QString>

namespace vl {

// "Throw Key ID" after a click: the tick flips, the option follows it, and the warning strip is
// shown exactly while the option is off.
struct ThrowKeyIdState
{
    bool ticked = false;
    QString option;
    bool warningShown = false;
};
ThrowKeyIdState ThrowKeyID1Click(bool tickedBefore);

} // namespace vl
