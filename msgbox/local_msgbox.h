#pragma once

#include "msgbox_frame.h"

#include <QList>
#include <deque>

namespace vl {

// The non-modal message box: a notice (kind 1) or a question (kind 2) during which the rest of
// the program stays usable. Its call waits, handling every window message, until a button is
// pressed or the box is closed.
class TLocalMsgBxDlg1 : public MsgBoxFrame
{
    Q_OBJECT
public:
    explicit TLocalMsgBxDlg1(QWidget* parent = nullptr);

    // True for the first button, false for the second or a box closed without a button.
    // Throws SilentAbort when the program is asked to end while it waits: the handler that
    // started the operation catches it (see abortable). A call while another one waits is
    // refused and answers false without showing anything.
    bool CentralMessagesRtn(int kind, const QString& message);

    // Captions back to "OK", "OK" and "Cancel".
    bool ResetBxBtn();

    bool isWaiting() const { return waiting_; }

    // Test hook: the next box is answered without being shown (first button or second).
    // Answers queue up; each box takes the oldest.
    void setNextAnswer(bool first);
    const QList<AskedBox>& answeredBoxes() const { return answered_; }

    void done(int result) override;

private:
    int LocalBxKind = 0;
    QString LocalBxMessage;
    int LocalBxAnswer = 0;
    bool waiting_ = false;
    std::deque<bool> nextAnswers_;
    QList<AskedBox> answered_;
};

} // namespace vl
