/*
 * Turns clicks on the toolbar and in the context menus into work-area commands. The constructor
 * makes the menus and the param.txt button, then connectCommands() ties buttons and items to
 * handlers, so that a button and its menu twin run the same code. Commands owned by other parts go
 * through hooks_. Clearing, undoing and quoting share the form's client state: one step leaves a
 * value there that a later command reads. The two record windows open through showRecordWindow(),
 * and eventFilter() closes them when the main window is asked to close.
 */
#include "ui/work_area_wiring.h"

#include "modal_msgbox.h"
#include "msgbox_kinds.h"
#include "shell_open.h"
#include "startup/data_files.h"
#include "startup/program_folder.h"
#include "termination.h"
#include "ui/action_buttons.h"
#include "ui/main_window.h"
#include "ui/message_record_window.h"
#include "ui/modal_box_ask.h"
#include "ui/toolbar.h"
#include "workarea/work_area_text.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <functional>

namespace vl {
namespace {

Q_LOGGING_CATEGORY(lcWorkArea, "vesperline.workarea")

const char kSentNotSaved[] =
    "Sent messages not being saved. See 'savesent=1' option in param.txt file.";
const char kReceivedNotSaved[] =
    "Received messages not being saved. See 'savereceived=1' option in param.txt file.";

} // namespace

WorkAreaWiring::WorkAreaWiring(TForm1& form, ActionButtons& buttons)
    : form_(form), buttons_(buttons),
      menus_(createWorkAreaMenus(form)), opener_{openDocument, startProgram}
{
    form_.FileBtn1 = new QPushButton(QStringLiteral("File"), form_.ParamsPanel);
    form_.FileBtn1->setObjectName(QStringLiteral("FileBtn1"));
    form_.FileBtn1->setGeometry(510, 150, 54, 20); // beside "Use user defined GnuPG paths"
    form_.FileBtn1->setContextMenuPolicy(Qt::NoContextMenu);
    form_.FileBtn1->raise();

    form_.Memo1->viewport()->installEventFilter(this);
    // A close request while a record window is open (the end of the session, a signal) closes
    // that window first, so the request it waits for can go on.
    form_.installEventFilter(this);
    // Comes last, because it connects FileBtn1 and the items of menus_, which must exist by then.
    connectCommands();
}

void WorkAreaWiring::connectCommands()
{
    // A command starts only while no operation runs; a click or a menu item that slipped past
    // the disabled controls meanwhile changes nothing.
    const auto unlessBusy = [this](auto handler) {
        // std::invoke lets one wrapper take both kinds of handler: a pointer to a member function
        // and the lambda that hook() returns, which takes the object as its argument. busy() is
        // asked at the click, not at the connecting.
        return [this, handler] {
            if (!buttons_.busy())
                std::invoke(handler, this);
        };
    };
    const auto onClick = [this, unlessBusy](QPushButton* button, auto handler) {
        connect(button, &QPushButton::clicked, this, unlessBusy(handler));
    };
    const auto onItem = [this, unlessBusy](QAction* item, auto handler) {
        connect(item, &QAction::triggered, this, unlessBusy(handler));
    };
    // Keeps which hook to call, not the function itself: hooks_ is read when the command starts,
    // so a part may set or replace its hook after the connections are made.
    const auto hook = [](std::function<void()> WorkAreaHooks::*member) {
        return [member](const WorkAreaWiring* self) { (self->hooks_.*member)(); };
    };
    const auto clearGrid = hook(&WorkAreaHooks::ClearGrid2Click);
    const auto clearsign = hook(&WorkAreaHooks::ClearsignMessageClick);
    const auto verify = hook(&WorkAreaHooks::VerifySignature1Click);
    const auto symmetric = hook(&WorkAreaHooks::SymmetricEncryptClick);

    onClick(form_.Clear1, &WorkAreaWiring::ClearWorkArea1Click);
    onClick(form_.Clear2, clearGrid);
    onClick(form_.Copy1, &WorkAreaWiring::Clipboard1Click);
    onClick(form_.Quotes3, &WorkAreaWiring::AddQuotePrefix1Click);
    onClick(form_.RecvMsg1, &WorkAreaWiring::ViewReceivedMessages1Click);
    onClick(form_.SentMsg1, &WorkAreaWiring::ViewSentMsgs1Click);
    onClick(form_.Log1, &WorkAreaWiring::ViewLog1Click);
    onClick(form_.Sign1, clearsign);
    onClick(form_.Verify1, verify);
    onClick(form_.Symmetric1, symmetric);
    onClick(form_.OTP1, &WorkAreaWiring::OTP1Click);
    onClick(form_.FileBtn1, &WorkAreaWiring::FileBtn1Click);

    onItem(menus_.ClearWorkArea1, &WorkAreaWiring::ClearWorkArea1Click);
    onItem(menus_.ClearWorkArea2, &WorkAreaWiring::ClearWorkArea1Click);
    onItem(menus_.Clipboard1, &WorkAreaWiring::Clipboard1Click);
    onItem(menus_.ClearsignMessage1, clearsign);
    onItem(menus_.VerifySignature1, verify);
    onItem(menus_.ReturnOrigionalMsg1, hook(&WorkAreaHooks::ReturnOrigionalMsg1Click));
    onItem(menus_.SymmetricEncrypt1, symmetric);
    onItem(menus_.AddQuotePrefix1, &WorkAreaWiring::AddQuotePrefix1Click);
    onItem(menus_.ClearGrid2, clearGrid);
    onItem(menus_.ClearGrid1, clearGrid);
    onItem(menus_.ViewReceivedMessages1, &WorkAreaWiring::ViewReceivedMessages1Click);
    onItem(menus_.ViewSentMsgs1, &WorkAreaWiring::ViewSentMsgs1Click);
    onItem(menus_.ViewLog1, &WorkAreaWiring::ViewLog1Click);
    onItem(menus_.MenuItem4, &WorkAreaWiring::MenuItem4Click);
    // Not wrapped in unlessBusy, so the hints can be switched during an operation. The item is
    // passed along because ShowHints1Click() must know which of the two Qt has flipped.
    for (QAction* item : {form_.ShowHints1, form_.ShowHints2})
        connect(item, &QAction::triggered, this, [this, item] { ShowHints1Click(item); });
}

// Either pointer may be null. The windows are held in QPointers, so one that is destroyed
// elsewhere reads as null in eventFilter() and showRecordWindow() instead of dangling.
void WorkAreaWiring::setRecordWindows(MessageRecordWindow* sent, MessageRecordWindow* received)
{
    sentWindow_ = sent;
    receivedWindow_ = received;
    for (MessageRecordWindow* window : {sent, received})
        if (window)
            window->setActionButtons(&buttons_);
}

// Mouse events of a text edit arrive at its viewport, hence the test against viewport() and not
// Memo1. The filter only looks on: it returns the base class's false, so the release and the close
// still reach their own handlers.
bool WorkAreaWiring::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == form_.Memo1->viewport() && event->type() == QEvent::MouseButtonRelease)
        Memo1MouseUp();
    else if (watched == &form_ && event->type() == QEvent::Close)
        for (MessageRecordWindow* window : {sentWindow_.data(), receivedWindow_.data()})
            if (window && window->isVisible())
                window->reject();
    return QObject::eventFilter(watched, event);
}

void WorkAreaWiring::ClearWorkArea1Click()
{
    QString text = memoText(*form_.Memo1);
    ClearWorkArea(text, form_.clientState().UndoText);
    form_.Memo1->clear();
}

void WorkAreaWiring::MenuItem4Click()
{
    form_.Memo1->setPlainText(form_.clientState().UndoText);
}

// An empty memo returns early and leaves the clipboard alone. copy() takes the selection, so the
// whole text is selected first; moving the cursor to the start then drops that selection.
void WorkAreaWiring::Clipboard1Click()
{
    QPlainTextEdit* memo = form_.Memo1;
    if (memo->document()->isEmpty())
        return;
    memo->selectAll();
    memo->copy();
    QTextCursor start = memo->textCursor();
    start.movePosition(QTextCursor::Start);
    memo->setTextCursor(start);
}

// Stores the zero-based paragraph where the selection begins: a caret in the third paragraph gives
// 2. selectionStart() is the smaller end, so dragging upwards or downwards over the same text
// gives the same line.
void WorkAreaWiring::Memo1MouseUp()
{
    const QTextCursor caret = form_.Memo1->textCursor();
    form_.clientState().QuoteStartLine =
        form_.Memo1->document()->findBlock(caret.selectionStart()).blockNumber();
}

// Starts from the line stored at the last mouse release. The memo is rewritten only if
// AddQuotePrefix() returns true, since setPlainText() also resets the cursor and Qt's undo
// history.
void WorkAreaWiring::AddQuotePrefix1Click()
{
    QString text = memoText(*form_.Memo1);
    if (AddQuotePrefix(text, form_.clientState().QuoteStartLine))
        form_.Memo1->setPlainText(text);
}

// Both items show one setting. With both unticked, a click on ShowHints2 finds ShowHints1 still
// unticked, so wasTicked is false and both become ticked; a click on ShowHints1 finds it already
// ticked, and the negation gives the same false. setChecked() emits toggled, not triggered, so
// this handler is not entered again.
void WorkAreaWiring::ShowHints1Click(QAction* item)
{
    // The items are checkable, so Qt has flipped the clicked one already; the rule asks how
    // "Show Hints" stood before the click.
    const bool wasTicked =
        item == form_.ShowHints1 ? !form_.ShowHints1->isChecked() : form_.ShowHints1->isChecked();
    form_.ShowHints1->setChecked(!wasTicked);
    form_.ShowHints2->setChecked(!wasTicked);
    setToolbarHints(form_, !wasTicked);
}

void WorkAreaWiring::ViewLog1Click()
{
    // A failure of the desktop to open it is not reported.
    opener_.openDocument(messageLogPath());
}

void WorkAreaWiring::OTP1Click()
{
    const QString program = form_.paramSettings().ExternalExePath;
    opener_.startProgram(program, QFileInfo(program).absolutePath());
}

void WorkAreaWiring::FileBtn1Click()
{
    // Changes take effect at the next start.
    opener_.openDocument(programFolder() + QStringLiteral("param.txt"));
}

void WorkAreaWiring::ViewSentMsgs1Click()
{
    showRecordWindow(sentWindow_, form_.paramSettings().SaveSentOn,
                     QString::fromLatin1(kSentNotSaved));
}

void WorkAreaWiring::ViewReceivedMessages1Click()
{
    showRecordWindow(receivedWindow_, form_.paramSettings().SaveReceivedOn,
                     QString::fromLatin1(kReceivedNotSaved));
}

// With saving off, the user gets the notice and the window is not looked at, so a missing window
// matters only when saving is on.
void WorkAreaWiring::showRecordWindow(MessageRecordWindow* window, bool saved,
                                      const QString& notice)
{
    if (!saved) {
        askModalBox(form_.messageBoxes().MsgBxDlg1, MsgBxNotice, notice, QStringLiteral("OK"),
                    QStringLiteral("Cancel"));
        return;
    }
    if (!window) {
        qCWarning(lcWorkArea) << "the message-record window has not been made";
        return;
    }
    // Lives until the method returns, so it spans the whole of exec(), which keeps handling events
    // in a loop of its own.
    const ActionButtons::Operation operation(buttons_);
    // An end request that arrived while the buttons were being drawn is not kept waiting.
    if (!terminationRequested())
        window->exec();
}

} // namespace vl
