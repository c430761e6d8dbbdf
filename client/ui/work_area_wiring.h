#pragma once

#include "ui/work_area_menus.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QAction;

namespace vl {

class ActionButtons;
class MessageRecordWindow;
class TForm1;

// The operations of other parts that the toolbar and the menus start. Each is set by the part
// that owns it; one that is not set does nothing but say so in the log.
struct WorkAreaHooks
{
    std::function<void()> ClearGrid2Click;          // "Clear^" and the grid menu's "Clear grid"
    std::function<void()> ClearsignMessageClick;    // "Sign", "ClearSign message"
    std::function<void()> VerifySignature1Click;    // "Verify", "Verify Signature"
    std::function<void()> SymmetricEncryptClick;    // "Sym", "Symmetric encrypt"
    std::function<void()> ReturnOrigionalMsg1Click; // "Return origional msg"
};

// How documents and programs are opened through the desktop; tests put in their own.
struct ShellOpener
{
    std::function<bool(const QString& path)> openDocument;
    std::function<bool(const QString& program, const QString& workingFolder)> startProgram;
};

// The work area's commands on the main window: the toolbar buttons, the four context menus,
// clear and undo, copy, the quote prefix, the hints, the log, the external program, param.txt
// and the two message-record windows.
class WorkAreaWiring final : public QObject
{
    Q_OBJECT
public:
    WorkAreaWiring(TForm1& form, ActionButtons& buttons);

    const WorkAreaMenus& menus() const { return menus_; }
    void setHooks(WorkAreaHooks hooks) { hooks_ = std::move(hooks); }
    // Each part sets the hook of its own operation.
    WorkAreaHooks& hooks() { return hooks_; }
    void setShellOpener(ShellOpener opener) { opener_ = std::move(opener); }
    // The "Sent Messages" and "Received Messages" windows, made by the main program.
    void setRecordWindows(MessageRecordWindow* sent, MessageRecordWindow* received);

    void ClearWorkArea1Click();
    void MenuItem4Click(); // "Undo Clear"
    void Clipboard1Click();
    void AddQuotePrefix1Click();
    void ShowHints1Click(QAction* item);
    void ViewLog1Click();
    void ViewSentMsgs1Click();
    void ViewReceivedMessages1Click();
    void OTP1Click();
    void FileBtn1Click();
    void Memo1MouseUp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectCommands();
    void showRecordWindow(MessageRecordWindow* window, bool saved, const QString& notice);

    TForm1& form_;
    ActionButtons& buttons_;
    WorkAreaMenus menus_;
    WorkAreaHooks hooks_;
    ShellOpener opener_;
    QPointer<MessageRecordWindow> sentWindow_;
    QPointer<MessageRecordWindow> receivedWindow_;
};

} // namespace vl
