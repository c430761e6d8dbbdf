#pragma once

#include "news/news_connection.h"
#include "news/watermark.h"
#include "startup/first_activation.h"
#include "ui/action_buttons.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QCloseEvent;

namespace vl {

class TForm1;

// The boxes as the main window's operations call them; set by the main program once the boxes
// exist.
struct BoxCalls
{
    // The modal box: kind 1, 2 or 21, the message and the captions for this box; the answer,
    // with closedWithoutButton telling a close by Escape or the window manager from the second
    // button.
    std::function<int(int kind, const QString& message, const QString& first, const QString& second,
                      bool* closedWithoutButton)>
        modal;
    // The non-modal box, kind 1; returns once it is answered.
    std::function<void(const QString& message)> nonModal;
    // Closes every box that waits, as if closed without a button (the program is ending).
    std::function<void()> dismissAll;
};

// The steps of other operations that the first activation calls; the main window sets every
// one of them.
struct StartupSteps
{
    std::function<bool()> AcquireGpgKeys;
    std::function<void()> BuildMagMenu;
    std::function<bool()> BuildAddrMenu; // false: the address file could not be read
    std::function<void()> AskSessionPassphrase;
    std::function<void()> NymSetupWizard;
};

// The main window's start-up, connection, watermark labels and end: the first activation, the
// Stunnel tunnel, the one news-server connection, the action buttons' states, the Close button,
// the close handling, the session end and the minimise-to-tray.
class WindowLifecycle final : public QObject, private FirstActivationHost, private ConnectionHost
{
    Q_OBJECT
public:
    explicit WindowLifecycle(TForm1& form);
    ~WindowLifecycle() override;

    void setBoxes(BoxCalls boxes) { boxes_ = std::move(boxes); }
    void setStartupSteps(StartupSteps steps) { steps_ = std::move(steps); }
    // How "Close" closes the Params panel first, without the restart question (the panel's own
    // silent close once it has one; hiding the panel and its strip until then).
    void setParamsPanelCloser(std::function<void()> closer)
    {
        closeParamsPanel_ = std::move(closer);
    }

    ActionButtons& buttons() { return *buttons_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // The window's activation; the first one completes the start-up.
    void activated();
    // Selects the group and updates the watermark and both labels (check and download call it
    // before each run); false with the reason in error.
    bool selectGroupAndShowHigh(QString& error);

    void CloseButton1Click();
    // The window's close request: false when it must wait for the running operation (the
    // window closes by itself once the operation has ended).
    bool FormCloseQuery();
    // SIGTERM: waiting boxes are closed and the window closes the normal way, shown, hidden in
    // the tray or minimised alike.
    void endRequested();
    // The session manager says the session is ending: "Decrypt only" is unticked and the session
    // may end; the program's own end comes with the session's SIGTERM.
    void WMQueryEndSession();
    void LastWMLabelDblClick();
    // The window's minimise: hidden, with the tray icon to bring it back, where the desktop has
    // a tray; otherwise the window stays minimised on the task bar.
    void minimiseToTray();
    // The tray icon's click: the window is shown again, in front, and the icon goes.
    void TrayIcon1Click();

private:
    // FirstActivationHost
    bool activatedOnce() const override;
    void setActivatedOnce() override;
    bool busy() const override;
    bool startupFailed() const override;
    void setStartupFailed() override;
    bool offlineStart() const override;
    int stunnelDelayMs() const override;
    QString programFolder() const override;
    QString serverName() const override;
    int port() const override;
    bool useStunnel() const override;
    QString stunnelExePath() const override;
    QString stunnelConfPath() const override;
    QString stunnelParamFile() const override;
    void setStunnelParamFile(const QString& text) override;
    QString usersPublicKeys() const override;
    bool secretSubjectEmpty() const override;
    QString userKeyFound() const override;
    bool userDefGpgPaths() const override;
    bool gpgPathsComplete() const override;
    bool sessionPassphraseOn() const override;
    bool throwKeyIdOn() const override;
    QString nymServerDomain() const override;
    void setTrustedKeyId(const QString& id) override;
    void FixMixCfgSendmail() override;
    void restoreWindowPosition() override;
    void showStatus(const QString& text) override;
    void hideStatus() override;
    void TempDisableBtns(bool keepPanel, bool disable) override;
    void clearGridSelection() override;
    void focusNextControl() override;
    void notice(const QString& text, const QString& first, const QString& second) override;
    BoxAnswer ask(const QString& text, const QString& first, const QString& second) override;
    void noteNonModal(const QString& text) override;
    void endProgramNow() override;
    StunnelStart startStunnel() override;
    void NymSetupWizard() override;
    bool AcquireGpgKeys() override;
    bool buildMenusAndControls() override;
    void selectSingleKeyName() override;
    void AskSessionPassphrase() override;
    void showKeyIdWarningStrip() override;
    void IdNNTP1StartRetrieveRtn() override;

    // ConnectionHost
    bool connectToServer(const QString& host, int port, const NewsLogin& login,
                         QString& error) override;
    bool ShowServerHigh(QString& error) override;
    void showStatus(const QString& text, bool success) override;
    void notice(const QString& text) override;
    bool askYesNo(const QString& text) override;
    void workAreaJoinsTabOrder() override;

    const BoxCalls& boxes();
    void NewsGroupNmChange();
    void DefaultNG1Click();
    void runCloseHandling();
    void endGpgAgent();
    // Tells the user what the last save of the settings could not keep (a secret, the INI).
    void reportStorageProblems();
    bool storageProblemsReported_ = false;

    TForm1& form_;
    std::unique_ptr<ActionButtons> buttons_;
    BoxCalls boxes_;
    StartupSteps steps_;
    std::function<void()> closeParamsPanel_;
    NewsGroupChangeRule newsGroupRule_;
    bool closeHandled_ = false;
    bool endingNow_ = false; // the folder check ends the program: nothing runs at close
    Qt::ContextMenuPolicy workAreaMenu_ = Qt::DefaultContextMenu;
    Qt::ContextMenuPolicy gridMenu_ = Qt::DefaultContextMenu;
};

} // namespace vl
