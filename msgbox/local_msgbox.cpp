#include "local_msgbox.h"

#include "box_dragger.h"
#include "msgbox_kinds.h"
#include "pause.h"
#include "silent_abort.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace vl {
namespace {

constexpr int waitStepMs = 100;

// While a box waits, a quit of the application counts as the request to end: the wait runs
// inside the event loop that the quit would end, so it has to notice by itself.
class QuitWatch : public QObject
{
public:
    QuitWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~QuitWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
            requestTermination();
        return false;
    }
};

} // namespace

TLocalMsgBxDlg1::TLocalMsgBxDlg1(QWidget* parent) : MsgBoxFrame(45, parent)
{
    setObjectName(QStringLiteral("LocalMsgBxDlg1"));
    setModal(false);
    dragger()->watch(CentralMsgBxLabel);
    dragger()->watch(Image3);
    dragger()->watch(CentralMsgBxLabelLabelWarning);

    connect(CentralMsgBxButtonOK, &QPushButton::clicked, this,
            [this] { LocalBxAnswer = MsgBxAnswerFirst; });
    connect(CentralMsgBxButtonOK2, &QPushButton::clicked, this,
            [this] { LocalBxAnswer = MsgBxAnswerFirst; });
    connect(CentralMsgBxButtonCancel, &QPushButton::clicked, this,
            [this] { LocalBxAnswer = MsgBxAnswerSecond; });
}

bool TLocalMsgBxDlg1::CentralMessagesRtn(int kind, const QString& message)
{
    // One box at a time: a nested call would answer the outer question with its own answer.
    if (waiting_)
        return false;

    LocalBxKind = kind;
    LocalBxMessage = message;
    LocalBxAnswer = MsgBxAnswerNone;
    layOut(kind, message, false);

    if (!nextAnswers_.empty()) {
        const bool first = nextAnswers_.front();
        nextAnswers_.pop_front();
        answered_.append(asked(kind, message));
        restoreTitle();
        ResetBxBtn();
        return first;
    }

    QPointer<TLocalMsgBxDlg1> self(this);
    waiting_ = true;
    struct WaitingFlag
    {
        QPointer<TLocalMsgBxDlg1>& box;
        ~WaitingFlag()
        {
            if (box)
                box->waiting_ = false;
        }
    } waitingFlag{self};

    // Watched from before the first processing of events, so that no quit slips through. A quit
    // also closes every window, the box included, which must not pass for an answer.
    const QuitWatch quitWatch;
    show();
    raise();
    QCoreApplication::processEvents();
    if (!self || terminationRequested())
        throw SilentAbort();
    CenterMouseBx(OkCancelPanel, 0, 0);

    while (LocalBxAnswer == MsgBxAnswerNone) {
        pause(waitStepMs, PauseInput::Delivered);
        QCoreApplication::processEvents();
        // The box is then left as it is: the program is on its way out.
        if (!self || terminationRequested())
            throw SilentAbort();
    }
    const bool result = LocalBxAnswer == MsgBxAnswerFirst;
    close();
    ResetBxBtn();
    return result;
}

bool TLocalMsgBxDlg1::ResetBxBtn()
{
    restoreCaptions();
    return true;
}

void TLocalMsgBxDlg1::setNextAnswer(bool first)
{
    nextAnswers_.push_back(first);
}

void TLocalMsgBxDlg1::done(int result)
{
    // Closed without a button: the waiting call ends as for the second button.
    if (LocalBxAnswer == MsgBxAnswerNone)
        LocalBxAnswer = MsgBxAnswerSecond;
    restoreTitle();
    QDialog::done(result);
}

} // namespace vl
