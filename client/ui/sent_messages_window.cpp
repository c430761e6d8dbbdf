/*
 * Passes the Sent record to the shared base window, then copies that base's widget pointers.
 */
#include "ui/sent_messages_window.h"

namespace vl {

TForm2::TForm2(QPlainTextEdit* workArea, TMsgBxDlg1* box)
    : MessageRecordWindow(MessageRecord::Sent, workArea, box), SentScrubButton(scrubButton),
      CloseButton2(closeButton), SentMsgPanel(statusPanel)
{
}

} // namespace vl
