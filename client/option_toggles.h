#pragma once

#include <QString>

namespace vl {

inline constexpr char kThrowKeyIdsOption[] = "--throw-keyids";
inline constexpr char kNoThrowKeyIdsOption[] = "--no-throw-keyids";
inline constexpr char kThrowKeyIdWarning[] = "WARNING: ThrowKeyID not checked!";

// The GnuPG option that "Throw Key ID" stands for.
QString throwKeyIdsOption(bool throwKeyId);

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
