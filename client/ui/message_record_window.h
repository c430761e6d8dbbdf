#pragma once

#include "workarea/message_records.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;

namespace vl {

class ActionButtons;
class TMsgBxDlg1;

// The record's text: a memo that tells when it is double-clicked, after the click has put the
// caret where it landed.
class RecordMemo final : public QPlainTextEdit
{
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;
Q_SIGNALS:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The window of one message record ("Sent Messages" or "Received Messages"), shown modally from
// the main window. It loads its file each time it is opened, lets the user move one message into
// the main window's work area with a double-click, empty the file ("Clear All") or scrub it.
// Edits to the memo are never saved.
class MessageRecordWindow : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 774;
    static constexpr int kHeight = 483;

    MessageRecordWindow(MessageRecord record, QPlainTextEdit* workArea, TMsgBxDlg1* box);

    MessageRecord record() const { return record_; }
    // The client's busy guard, which holds this window's input while it scrubs.
    void setActionButtons(ActionButtons* buttons) { buttons_ = buttons; }
    // The memo line on which the last double-click found the caret.
    int caretLine() const { return caretLine_; }

    RecordMemo* Memo1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* ClearAll1 = nullptr;
    QLabel* Label1 = nullptr; // the hint under the memo
    QPushButton* scrubButton = nullptr;
    QPushButton* closeButton = nullptr;
    QLabel* statusPanel = nullptr;
    QFrame* Panel1 = nullptr; // takes the focus after a double-click

    void Memo1DblClick();
    void ClearAll1Click();
    void ScrubButtonClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadRecord();
    void CaretLine();
    void ShowWorkLine(int line);
    void showStatus(const QString& text);
    bool takesLatin1Lines(const RecordTransfer& transfer) const;

    MessageRecord record_;
    QPointer<QPlainTextEdit> workArea_;
    QPointer<TMsgBxDlg1> box_;
    ActionButtons* buttons_ = nullptr;
    int caretLine_ = 0;
    bool scrubbing_ = false;
    // Which lines of the loaded record were Latin-1, while the memo holds them unedited.
    std::vector<bool> latin1Lines_;
};

} // namespace vl
