#pragma once

#include "ui/message_record_window.h"

namespace vl {

// "Received Messages": the record of downloaded messages, System/ReceivedMsgs.txt.
class TForm3 final : public MessageRecordWindow
{
    Q_OBJECT
public:
    TForm3(QPlainTextEdit* workArea, TMsgBxDlg1* box);

    QPushButton* RecvScrubButton = nullptr;
    QPushButton* CloseButton3 = nullptr;
    QLabel* RecvMsgPanel = nullptr;
};

} // namespace vl
