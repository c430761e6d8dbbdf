#pragma once

#include "ui/message_record_window.h"

namespace vl {

// "Sent Messages": the record of minted messages, System/SentMsgs.txt.
class TForm2 final : public MessageRecordWindow
{
    Q_OBJECT
public:
    TForm2(QPlainTextEdit* workArea, TMsgBxDlg1* box);

    QPushButton* SentScrubButton = nullptr;
    QPushButton* CloseButton2 = nullptr;
    QLabel* SentMsgPanel = nullptr;
};

} // namespace vl
