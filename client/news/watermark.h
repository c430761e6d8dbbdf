#pragma once

#include <QString>
#include <QtGlobal>

namespace vl {

// The local watermark is the number of the last article already examined. At every group
// selection it is brought into range of the server's highest number: 0, or a value above the
// highest, becomes the highest; a value more than maxMsgsDl below it becomes highest - maxMsgsDl.
// So the next run examines at most maxMsgsDl articles, the newest ones (none for a limit below 0).
// Safe for any three numbers: nothing overflows.
qint64 MsgNoToDL(qint64 watermark, qint64 groupHigh, qint64 maxMsgsDl);

// The captions of the two labels beside the Params button.
QString serverHighCaption(qint64 groupHigh);
QString lastWatermarkCaption(qint64 watermark);

// The first change of the newsgroup name after start is the restore of the stored name, which
// must not reset the watermark; every later change does.
class NewsGroupChangeRule
{
public:
    // skipNext false when the restore has already happened (a stored name was put in the field).
    explicit NewsGroupChangeRule(bool skipNext = true) : skipNext_(skipNext) {}

    // True when this change resets the watermark (and the saved watermark of the last run) to 0.
    bool changeResetsWatermark();

private:
    bool skipNext_;
};

// The double-click on either label skips the backlog, but not while the status panel or the
// Params panel covers the window.
bool labelDoubleClickSetsWatermark(bool statusPanelVisible, bool paramsPanelVisible);

inline constexpr char kDefaultNewsGroup[] = "alt.anonymous.messages";

} // namespace vl
