#include "modal_msgbox.h"

#include "colour.h"
#include "msgbox_kinds.h"
#include "msgbox_style.h"
#include "secret_entry.h"
#include "secure_memory.h"
#include "termination.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <limits>

namespace vl {
namespace {

constexpr int maskedPixels = 19; // 14 point
constexpr int shownPixels = 11;  // 8 point
constexpr int kEndWatchMs = 100;

} // namespace

TMsgBxDlg1::TMsgBxDlg1(QWidget* parent) : MsgBoxFrame(44, parent)
{
    setObjectName(QStringLiteral("MsgBxDlg1"));

    MsgBxMaskEdit1 = new QLineEdit(CentralMsgBxLabelPanel2);
    MsgBxMaskEdit1->setObjectName(QStringLiteral("MsgBxMaskEdit1"));
    // Lifts QLineEdit's default length limit, which would cut long text short without notice.
    MsgBxMaskEdit1->setMaxLength(std::numeric_limits<int>::max());
    MsgBxMaskEdit1->setEchoMode(QLineEdit::Password);
    MsgBxMaskEdit1->setFont(msgBoxFont(maskedPixels));
    MsgBxMaskEdit1->hide();
    // Enter is swallowed by the entry and answers as the first button.
    connect(MsgBxMaskEdit1, &QLineEdit::returnPressed, this, [this] { done(MsgBxAnswerFirst); });

    Show1 = new QCheckBox(CentralMsgBxLabelPanel2);
    Show1->setObjectName(QStringLiteral("Show1"));
    Show1->hide();
    // Ticking by the user and by setChecked both arrive here, so the echo mode follows the box in
    // either case.
    connect(Show1, &QCheckBox::toggled, this, &TMsgBxDlg1::applyShow);

    ShowPanel1 = new QLabel(QStringLiteral("Show"), CentralMsgBxLabelPanel2);
    ShowPanel1->setObjectName(QStringLiteral("ShowPanel1"));
    ShowPanel1->setFont(msgBoxFont(shownPixels));
    setTextColour(ShowPanel1, MsgBxNavyBgr);
    ShowPanel1->hide();

    connect(CentralMsgBxButtonOK, &QPushButton::clicked, this, [this] { done(MsgBxAnswerFirst); });
    connect(CentralMsgBxButtonOK2, &QPushButton::clicked, this, [this] { done(MsgBxAnswerFirst); });
    connect(CentralMsgBxButtonCancel, &QPushButton::clicked, this,
            [this] { done(MsgBxAnswerSecond); });
    ResetBxBtn();
}

TMsgBxDlg1::~TMsgBxDlg1()
{
    // Answers that no box has taken still hold their text.
    for (NextAnswer& next : nextAnswers_)
        wipe(next.text);
}

void TMsgBxDlg1::CentralMessagesRtn(int kind, const QString& message, QString& answer)
{
    BxKind = kind;
    BxMessage = message;
    answer_ = MsgBxAnswerNone;
    const bool withEntry = kind == MsgBxEntry;

    MsgBxMaskEdit1->setText(QString());
    layOut(kind, message, withEntry);
    const BoxLayout& box = currentLayout();
    MsgBxMaskEdit1->setVisible(withEntry);
    Show1->setVisible(withEntry);
    ShowPanel1->setVisible(withEntry);
    if (withEntry) {
        MsgBxMaskEdit1->setGeometry(box.entry);
        Show1->setGeometry(box.show);
        ShowPanel1->setGeometry(box.showLabel);
    }
    applyEntryColours();

    wipe(answer);
    // Once the program is asked to end, nobody is there to answer: the box closes at once, as a
    // box closed without a button.
    if (terminationRequested()) {
        answerEnding();
        return;
    }
    if (!nextAnswers_.empty()) {
        answerFromHook(answer);
        return;
    }
    // The request may come while the box waits (a signal sets it from outside the event loop).
    QTimer endWatch;
    connect(&endWatch, &QTimer::timeout, this, [this] {
        if (terminationRequested())
            reject();
    });
    endWatch.start(kEndWatchMs);
    exec();
    endWatch.stop();
    answer = takeEntryText(MsgBxMaskEdit1);
    if (terminationRequested()) {
        wipe(answer);
        answerEnding();
    }
}

void TMsgBxDlg1::answerEnding()
{
    answer_ = MsgBxAnswerSecond;
    closedWithoutButton_ = true;
    finishBox();
}

void TMsgBxDlg1::answerFromHook(QString& answer)
{
    NextAnswer next = std::move(nextAnswers_.front());
    nextAnswers_.pop_front();
    // Title, captions and showTyped_ have to be recorded before finishBox puts them back to their
    // defaults.
    AskedBox box = asked(BxKind, BxMessage);
    box.showTyped = showTyped_;
    answered_.append(box);
    answer_ = next.answer == MsgBxAnswerFirst ? MsgBxAnswerFirst : MsgBxAnswerSecond;
    closedWithoutButton_ = next.answer != MsgBxAnswerFirst && next.answer != MsgBxAnswerSecond;
    // Copies the characters into a buffer of its own, so that wiping next.text does not touch the
    // answer.
    if (BxKind == MsgBxEntry)
        answer = QString(next.text.constData(), next.text.size());
    wipe(next.text);
    finishBox();
}

// Reading clears the value, so a second call cannot mistake an old answer for a new one.
int TMsgBxDlg1::MsgBxResult()
{
    const int result = answer_;
    answer_ = MsgBxAnswerNone;
    return result;
}

bool TMsgBxDlg1::MsgBoxParams(std::uint32_t backgroundBgr, std::uint32_t textBgr)
{
    entryBackground_ = colourFromBgr(backgroundBgr);
    entryText_ = colourFromBgr(textBgr);
    applyEntryColours();
    return true;
}

bool TMsgBxDlg1::ResetBxBtn()
{
    restoreCaptions();
    entryBackground_ = colourFromBgr(MsgBxWhiteBgr);
    entryText_ = colourFromBgr(MsgBxNavyBgr);
    applyEntryColours();
    // Cleared along with the tick, since showEvent would otherwise tick "Show" again for the next
    // box. Unticking emits toggled only if the box was ticked, and applyShow then masks the entry.
    showTyped_ = false;
    Show1->setChecked(false);
    return true;
}

void TMsgBxDlg1::setNextAnswer(int answer, const QString& text)
{
    nextAnswers_.push_back({answer, text});
}

void TMsgBxDlg1::done(int result)
{
    // Every way of closing answers: a button, Enter, or anything else as the second button.
    answer_ = result == MsgBxAnswerFirst ? MsgBxAnswerFirst : MsgBxAnswerSecond;
    closedWithoutButton_ = result != MsgBxAnswerFirst && result != MsgBxAnswerSecond;
    finishBox();
    // Passes on the normalised answer, so exec() ends with one of the two button values whatever
    // result came in.
    QDialog::done(answer_);
}

void TMsgBxDlg1::finishBox()
{
    // A box closed without a button resets as much as a button does, so that a shown entry
    // never carries over into the next passphrase prompt.
    restoreTitle();
    ResetBxBtn();
}

void TMsgBxDlg1::showEvent(QShowEvent* event)
{
    MsgBoxFrame::showEvent(event);
    if (showTyped_) {
        // setChecked emits nothing when the state stays the same, so an already ticked box needs
        // the direct call.
        if (Show1->isChecked())
            applyShow(true);
        else
            Show1->setChecked(true);
    }
    if (mainWindow())
        mainWindow()->raise();
    // Raised after the main window: without a window manager that keeps stay-on-top windows
    // above the others, the box would otherwise open hidden behind it.
    raise();
    CenterMouseBx(OkCancelPanel, 0, 0);
    activateWindow(); // typing goes to the box
    if (BxKind == MsgBxEntry)
        MsgBxMaskEdit1->setFocus();
}

void TMsgBxDlg1::applyShow(bool shown)
{
    MsgBxMaskEdit1->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    MsgBxMaskEdit1->setFont(msgBoxFont(shown ? shownPixels : maskedPixels));
    MsgBxMaskEdit1->setFocus();
    // Puts the cursor behind the text without selecting it, so typing goes on where it stopped.
    MsgBxMaskEdit1->end(false);
}

// The style sheet is rebuilt as a whole, because setting one replaces the previous one. Character
// 42 is the asterisk, shown for each masked character.
void TMsgBxDlg1::applyEntryColours()
{
    MsgBxMaskEdit1->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; color: %2;"
                                                 " lineedit-password-character: 42; }")
                                      .arg(entryBackground_.name(), entryText_.name()));
}

} // namespace vl
