#include "news/watermark.h"

#include <algorithm>

namespace vl {

qint64 MsgNoToDL(qint64 watermark, qint64 groupHigh, qint64 maxMsgsDl)
{
    if (watermark == 0 || watermark > groupHigh)
        return groupHigh;
    // A limit below 0 lets no article through, like 0. A gap too large to hold is above every
    // limit; groupHigh - limit then lies above the watermark, so it cannot overflow either.
    const qint64 limit = std::max<qint64>(maxMsgsDl, 0);
    qint64 gap = 0;
    if (__builtin_sub_overflow(groupHigh, watermark, &gap) || gap > limit)
        return groupHigh - limit;
    return watermark;
}

QString serverHighCaption(qint64 groupHigh)
{
    return QStringLiteral("SvrHigh: ") + QString::number(groupHigh);
}

QString lastWatermarkCaption(qint64 watermark)
{
    return QStringLiteral("Last WM: ") + QString::number(watermark);
}

bool NewsGroupChangeRule::changeResetsWatermark()
{
    if (skipNext_) {
        skipNext_ = false;
        return false;
    }
    return true;
}

bool labelDoubleClickSetsWatermark(bool statusPanelVisible, bool paramsPanelVisible)
{
    return !statusPanelVisible && !paramsPanelVisible;
}

} // namespace vl
