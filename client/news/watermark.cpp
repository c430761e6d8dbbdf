#include "news/watermark.h"

namespace vl {

qint64 MsgNoToDL(qint64 watermark, qint64 groupHigh, qint64 maxMsgsDl)
{
    if (watermark == 0 || watermark > groupHigh)
        return groupHigh;
    if (groupHigh - watermark > maxMsgsDl)
        return groupHigh - maxMsgsDl;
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
