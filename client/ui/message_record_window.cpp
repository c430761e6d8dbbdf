/*
 * Builds the window of one message record, with the MessageRecord value choosing its names, texts
 * and file. An opening loads the file into the memo together with a flag per line for Latin-1. A
 * double-click notes the caret line, lets transferFromRecord pick the message around it, puts that
 * into the work area and closes the window. "Clear All" and "Scrub" act on the file itself after a
 * question. Scrubbing pauses while events still run, so scrubbing_ keeps the double-click and
 * "Clear All" from acting until it ends.
 */
#include "ui/message_record_window.h"

#include "colour.h"
#include "gpg/work_area_files.h"
#include "modal_msgbox.h"
#include "msgbox_kinds.h"
#include "pause.h"
#include "ui/action_buttons.h"
#include "ui/design_colours.h"
#include "ui/main_window.h"
#include "ui/modal_box_ask.h"
#include "ui/window_position.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTextBlock>
#include <optional>

namespace vl {
namespace {

// The first pause comes before the scrub starts, the second only after a successful one, so
// success takes at least 3 seconds and a failure 1.
constexpr int kScrubbingPauseMs = 1000;
constexpr int kScrubbedPauseMs = 2000;

QFont verdana(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The object names that differ between the two windows; the other children share theirs. The
// pointers refer to string literals and so stay valid.
struct WindowNames
{
    const char* form;
    const char* scrubButton;
    const char* closeButton;
    const char* statusPanel;
};

WindowNames namesOf(MessageRecord record)
{
    return record == MessageRecord::Sent
               ? WindowNames{"Form2", "SentScrubButton", "CloseButton2", "SentMsgPanel"}
               : WindowNames{"Form3", "RecvScrubButton", "CloseButton3", "RecvMsgPanel"};
}

} // namespace

void RecordMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base class must run first: it moves the caret, which the receiver of the signal reads.
    QPlainTextEdit::mouseDoubleClickEvent(event);
    Q_EMIT doubleClicked();
}

// workArea and box may be null. Both are held in a QPointer, which turns null if the object is
// deleted first, so they are tested at the time of use. No file is read here; that waits for the
// first show.
MessageRecordWindow::MessageRecordWindow(MessageRecord record, QPlainTextEdit* workArea,
                                         TMsgBxDlg1* box)
    : record_(record), workArea_(workArea), box_(box)
{
    const MessageRecordTexts& texts = messageRecordTexts(record);
    const WindowNames names = namesOf(record);
    setObjectName(QLatin1String(names.form));
    setWindowTitle(texts.caption);
    // The children below are placed by fixed coordinates with no layout, so the window must not be
    // resized.
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, colourFromBgr(design::RecordWindow));
    setPalette(background);

    Memo1 = new RecordMemo(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(0, 0, kWidth, 420);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont memoFont(QStringLiteral("Courier New"));
    memoFont.setPixelSize(13);
    Memo1->setFont(memoFont);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    ClearAll1 = PopupMenu1->addAction(QStringLiteral("Clear All"));
    ClearAll1->setObjectName(QStringLiteral("ClearAll1"));
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    // This policy replaces the memo's built-in edit menu with a signal. For a scroll area its
    // position is relative to the viewport, hence the mapping through viewport().
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(Memo1->viewport()->mapToGlobal(pos)); });

    Label1 = new QLabel(texts.hint, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(12, 436, 480, 20);
    Label1->setFont(verdana(12));
    Label1->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(design::Navy)));

    scrubButton = new QPushButton(QStringLiteral("Scrub"), this);
    scrubButton->setObjectName(QLatin1String(names.scrubButton));
    scrubButton->setGeometry(560, 436, 90, 30);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QLatin1String(names.closeButton));
    closeButton->setGeometry(664, 436, 90, 30);
    for (QPushButton* button : {scrubButton, closeButton}) {
        button->setFont(verdana(13, true));
        button->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(design::Navy)));
    }

    statusPanel = new QLabel(this);
    statusPanel->setObjectName(QLatin1String(names.statusPanel));
    // Centred across the window: 774 / 2 - 107 gives a left edge of 280, and the width of 213
    // leaves 281 on the right.
    statusPanel->setGeometry(kWidth / 2 - 107, 190, 213, 40);
    statusPanel->setAlignment(Qt::AlignCenter);
    statusPanel->setFont(verdana(13, true));
    statusPanel->setStyleSheet(QStringLiteral("background-color: %1; color: %2;")
                                   .arg(cssColour(design::Navy), cssColour(design::Yellow)));
    statusPanel->hide();

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Two pixels square in the bottom left corner, at y 481: there to hold the focus, hardly to be
    // seen.
    Panel1->setGeometry(0, kHeight - 2, 2, 2);
    Panel1->setFocusPolicy(Qt::StrongFocus);

    connect(Memo1, &RecordMemo::doubleClicked, this, &MessageRecordWindow::Memo1DblClick);
    connect(ClearAll1, &QAction::triggered, this, &MessageRecordWindow::ClearAll1Click);
    connect(scrubButton, &QPushButton::clicked, this, &MessageRecordWindow::ScrubButtonClick);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

void MessageRecordWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only an opening loads the file: a box of this window that closes over it, or the window
    // manager showing it again, must not throw away the user's caret and edits.
    if (event->spontaneous())
        return;
    centreOnScreen(*this);
    loadRecord();
}

// When the load gives no text, the memo and its flags both stay as they were. They are replaced
// together because a flag's index is a line number of the memo.
void MessageRecordWindow::loadRecord()
{
    std::vector<bool> latin1Lines;
    if (const std::optional<QString> text =
            loadMessageRecord(messageRecordPath(record_), &latin1Lines)) {
        // setPlainText also resets the document's modified flag, which takesLatin1Lines relies on
        // to notice the user's edits.
        Memo1->setPlainText(*text);
        latin1Lines_ = std::move(latin1Lines);
    }
}

void MessageRecordWindow::CaretLine()
{
    // Counted from 0. A block is one line of text, so the number also indexes the list that
    // Memo1DblClick gets by splitting the memo at its line feeds.
    caretLine_ = Memo1->textCursor().blockNumber();
    Panel1->setFocus();
}

void MessageRecordWindow::ShowWorkLine(int line)
{
    if (!workArea_)
        return;
    QTextCursor cursor(workArea_->document()->findBlockByNumber(line));
    workArea_->setTextCursor(cursor);
    workArea_->ensureCursorVisible();
    workArea_->setFocus();
}

bool MessageRecordWindow::takesLatin1Lines(const RecordTransfer& transfer) const
{
    // An edit may have moved the lines: the text then goes out as any typed text does.
    if (Memo1->document()->isModified())
        return false;
    for (int i = caretLine_; i < caretLine_ + transfer.sourceLines; ++i)
        if (std::size_t(i) < latin1Lines_.size() && latin1Lines_[std::size_t(i)])
            return true;
    return false;
}

// With no message at the caret nothing happens, and a refusal shows a notice; in both cases the
// window stays open. Otherwise it closes with accept(), even when the work area no longer exists.
void MessageRecordWindow::Memo1DblClick()
{
    if (scrubbing_)
        return; // the file is being scrubbed: nothing is taken from it meanwhile
    CaretLine();
    // The lines come from the memo, not from the file, so unsaved edits go along.
    const RecordTransfer transfer =
        transferFromRecord(record_, memoText(*Memo1).split(QLatin1Char('\n')), caretLine_);
    if (transfer.outcome == RecordTransfer::NoLine)
        return;
    if (transfer.outcome == RecordTransfer::Refused) {
        askModalBox(box_, MsgBxNotice, messageRecordTexts(record_).refusal);
        return;
    }
    if (workArea_) {
        const QString text = transfer.lines.join(QLatin1Char('\n'));
        // The remembered string is the very one the work area gets next, joined in the same way.
        if (takesLatin1Lines(transfer))
            rememberLatin1Text(text);
        workArea_->setPlainText(text);
        // A sent record that yields no lines empties the work area but leaves its caret and focus
        // alone; a received one takes the user there in either case.
        if (!transfer.lines.isEmpty() || record_ == MessageRecord::Received)
            ShowWorkLine(0);
    }
    accept();
}

void MessageRecordWindow::ClearAll1Click()
{
    if (scrubbing_)
        return;
    // Without a box the answer is the second button's, so nothing is cleared unasked.
    if (askModalBox(box_, MsgBxQuestion, messageRecordTexts(record_).clearAllQuestion) !=
        MsgBxAnswerFirst)
        return;
    // The memo is emptied before the file. If the file then cannot be emptied, the memo stays
    // blank until the next opening loads the record again.
    Memo1->clear();
    QString error;
    if (!emptyMessageRecord(messageRecordPath(record_), error))
        askModalBox(
            box_, MsgBxNotice,
            QStringLiteral("Could not empty %1: %2").arg(messageRecordTexts(record_).file, error));
}

// Checks that the file exists before asking, then locks the input, scrubs and unlocks. A failure
// is reported last.
void MessageRecordWindow::ScrubButtonClick()
{
    const MessageRecordTexts& texts = messageRecordTexts(record_);
    const QString path = messageRecordPath(record_);
    if (!QFile::exists(path)) {
        askModalBox(box_, MsgBxNotice, texts.missingFileNotice);
        return;
    }
    if (askModalBox(box_, MsgBxQuestion, texts.scrubQuestion, QStringLiteral("Yes"),
                    QStringLiteral("No")) != MsgBxAnswerFirst)
        return;
    // The pauses keep the window painted; a double-click or a "Clear All" meanwhile would act
    // on the file being scrubbed.
    std::optional<ActionButtons::InputHold> hold;
    // The hold is taken only if setActionButtons supplied the guard; scrubbing_ and the disabled
    // buttons work without it. It is an optional so that it can be released before the end of the
    // method.
    if (buttons_)
        hold.emplace(*buttons_, this);
    scrubbing_ = true;
    scrubButton->setEnabled(false);
    closeButton->setEnabled(false);
    showStatus(QStringLiteral("Scrubbing..."));
    pause(kScrubbingPauseMs);
    const bool scrubbed = scrubMessageRecord(path);
    if (scrubbed) {
        showStatus(QStringLiteral("File scrubbed!"));
        pause(kScrubbedPauseMs);
    }
    statusPanel->hide();
    hold.reset();
    scrubbing_ = false;
    scrubButton->setEnabled(true);
    closeButton->setEnabled(true);
    // The notice needs the user's input, so it comes after the hold is released and the buttons
    // are back.
    if (!scrubbed)
        askModalBox(box_, MsgBxNotice, QStringLiteral("%1 could not be scrubbed!").arg(texts.file));
}

void MessageRecordWindow::showStatus(const QString& text)
{
    statusPanel->setText(text);
    statusPanel->show();
    statusPanel->raise();
    // The scrub that follows handles no events of this window, so the panel has to be painted now.
    QCoreApplication::processEvents();
}

} // namespace vl
