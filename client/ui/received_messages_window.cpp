/*
 * Names the base window's controls for this record; both names point to the same widgets.
 */
#include "ui/received_messages_window.h"

namespace vl {

TForm3::TForm3(QPlainTextEdit* workArea, TMsgBxDlg1* box)
    : MessageRecordWindow(MessageRecord::Received, workArea, box), RecvScrubButton(scrubButton),
      CloseButton3(closeButton), RecvMsgPanel(statusPanel)
{
}

} // namespace vl
