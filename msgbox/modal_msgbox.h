#pragma once

#include "msgbox_frame.h"

#include <QColor>
#include <QList>
#include <cstdint>
#include <deque>

class QCheckBox;
class QLineEdit;

namespace vl {

// The modal message box: a notice (kind 1), a question (kind 2) or a line of text or a
// passphrase (kind 21). One instance lives for the program's life and is laid out anew for each
// box. Calling pattern: optional setTitle, ButtonParams, MsgBoxParams or setMsgBxShowTyped; then
// CentralMessagesRtn; then MsgBxResult for the button.
class TMsgBxDlg1 : public MsgBoxFrame
{
    Q_OBJECT
public:
    explicit TMsgBxDlg1(QWidget* parent = nullptr);
    ~TMsgBxDlg1() override;

    // Shows the box and returns once it has closed. answer receives the entered text exactly as
    // typed (empty for kinds 1 and 2); the box keeps no copy of it. Once the program is asked to
    // end (termination.h), before or while the box waits, it answers at once as closed without a
    // button, with no text.
    void CentralMessagesRtn(int kind, const QString& message, QString& answer);

    // The answer of the box that has just closed (MsgBxAnswerFirst or MsgBxAnswerSecond), once:
    // it is MsgBxAnswerNone afterwards.
    int MsgBxResult();
    // The box that has just closed was closed without any of its buttons (Escape, the window
    // manager): it answered as the second button, but a caller may need to tell the two apart.
    bool MsgBxClosedWithoutButton() const { return closedWithoutButton_; }

    // Colours of the entry for the next box only, as $00BBGGRR values.
    bool MsgBoxParams(std::uint32_t backgroundBgr, std::uint32_t textBgr);

    // The next entry box starts with "Show" ticked, showing the typed text.
    void setMsgBxShowTyped(bool showTyped) { showTyped_ = showTyped; }
    bool MsgBxShowTyped() const { return showTyped_; }

    // Buttons, entry colours and "Show" back to their defaults.
    bool ResetBxBtn();

    // Test hook: the next box is answered without being shown, as if the button had been pressed
    // (and, for kind 21, the text typed). Answers queue up; each box takes the oldest.
    void setNextAnswer(int answer, const QString& text = {});
    // The boxes answered by the hook, as asked for.
    const QList<AskedBox>& answeredBoxes() const { return answered_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct NextAnswer
    {
        int answer;
        QString text;
    };

    void applyShow(bool shown);
    void applyEntryColours();
    void finishBox();
    void answerFromHook(QString& answer);
    void answerEnding();

    QLineEdit* MsgBxMaskEdit1;
    QCheckBox* Show1;
    QLabel* ShowPanel1;

    int BxKind = 0;
    QString BxMessage;
    int answer_ = 0;
    bool closedWithoutButton_ = false;
    bool showTyped_ = false;
    QColor entryBackground_;
    QColor entryText_;
    std::deque<NextAnswer> nextAnswers_;
    QList<AskedBox> answered_;
};

} // namespace vl
