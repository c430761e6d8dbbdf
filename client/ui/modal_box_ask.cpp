/*
 * Captions are set before the box runs and the answer is read after it; whatever text the box
 * hands back is dropped.
 */
#include "ui/modal_box_ask.h"

#include "modal_msgbox.h"
#include "msgbox_kinds.h"
#include "termination.h"

namespace vl {

int askModalBox(TMsgBxDlg1* box, int kind, const QString& text, const QString& first,
                const QString& second)
{
    if (!box || terminationRequested())
        return MsgBxAnswerSecond;
    if (!first.isEmpty() || !second.isEmpty())
        box->ButtonParams(first, second);
    QString none;
    box->CentralMessagesRtn(kind, text, none);
    return box->MsgBxResult();
}

} // namespace vl
