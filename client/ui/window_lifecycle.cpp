/*
 * Carries the main window from its first activation to the end of the program, standing between
 * the form's controls and the start-up, connection and close routines. An activation hands this
 * object as host to FormActivate, and the overrides give such routines the settings, status texts,
 * questions and steps of the window. A close request comes to FormCloseQuery, which waits for a
 * running operation and then does the close handling once. The busy state of ActionButtons links
 * both ends, as the first activation and the close handling each hold it. setStartupSteps has to
 * come before the first activation, because the steps are called untested.
 */
#include "ui/window_lifecycle.h"

#include "gpg/gpg_command.h"
#include "gpg/gpg_locator.h"
#include "local_msgbox.h"
#include "mixmaster/mixmaster.h"
#include "modal_msgbox.h"
#include "msgbox_kinds.h"
#include "news/stunnel_tunnel.h"
#include "params/param_field_checks.h"
#include "process/process_runner.h"
#include "secure_memory.h"
#include "silent_abort.h"
#include "startup/close_handling.h"
#include "startup/program_folder.h"
#include "startup/startup_steps.h"
#include "ui/client_style.h"
#include "ui/main_window.h"
#include "ui/program_icon.h"
#include "ui/run_display.h"
#include "ui/status_panel.h"
#include "ui/window_position.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTableWidget>

namespace vl {

namespace {

constexpr int kHintPauseMs = 10;

QLabel* watermarkLabel(QWidget* parent, const char* name, const QString& text, QRect place)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(10);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #000080;"));
    return label;
}

// One cell with text is enough. A cell that was never filled has no item, so item() gives null,
// and it counts as empty just like an item without text.
bool gridHoldsMessages(const QTableWidget& grid)
{
    for (int row = 0; row < grid.rowCount(); ++row)
        for (int column = 0; column < grid.columnCount(); ++column)
            if (const QTableWidgetItem* item = grid.item(row, column);
                item && !item->text().isEmpty())
                return true;
    return false;
}

// The menus of the work area and the grid pop up only while the buttons are usable; the policy a
// control had is kept while its menu is off.
void switchMenu(QWidget& control, Qt::ContextMenuPolicy& kept, bool popUp)
{
    // The policy is saved only on the change from on to off. A second switch-off therefore cannot
    // overwrite the saved value with NoContextMenu: custom, off, off, on ends as custom again.
    if (!popUp && control.contextMenuPolicy() != Qt::NoContextMenu) {
        kept = control.contextMenuPolicy();
        control.setContextMenuPolicy(Qt::NoContextMenu);
    } else if (popUp && control.contextMenuPolicy() == Qt::NoContextMenu) {
        control.setContextMenuPolicy(kept);
    }
}

// Wraps the two boxes in callables for the rest of the class. Each callable holds its own
// QPointer, which turns null when the box is destroyed, so a late call can test for that instead
// of using a dangling pointer.
BoxCalls boxCallsFor(const MessageBoxes& boxes)
{
    BoxCalls calls;
    QPointer<TMsgBxDlg1> modal = boxes.MsgBxDlg1;
    QPointer<TLocalMsgBxDlg1> local = boxes.LocalMsgBxDlg1;
    calls.modal = [modal](int kind, const QString& message, const QString& first,
                          const QString& second, bool* closed) {
        // Once the program has been told to end, no box waits for an answer any more.
        if (!modal || terminationRequested()) {
            if (closed)
                *closed = true;
            return MsgBxAnswerSecond;
        }
        // Captions are handed over only when the caller gives at least one. The quit question
        // gives none and leaves the captions to the box.
        if (!first.isEmpty() || !second.isEmpty())
            modal->ButtonParams(first, second);
        QString answer;
        modal->CentralMessagesRtn(kind, message, answer);
        // The callers get only the number of the button, so the answer text is wiped as soon as
        // the box returns.
        wipe(answer);
        // The pointer is tested again because events run while the box waits, and the box can be
        // destroyed in that time.
        const int result = modal ? modal->MsgBxResult() : MsgBxAnswerSecond;
        // A request to end the program during the wait counts as a close, whatever the box itself
        // reports.
        if (closed)
            *closed = (modal && modal->MsgBxClosedWithoutButton()) || terminationRequested();
        return result;
    };
    calls.nonModal = [local](const QString& message) {
        if (local)
            local->CentralMessagesRtn(MsgBxNotice, message);
    };
    calls.dismissAll = [modal] {
        // The request is recorded before the box is rejected. The call that was waiting in the box
        // then already sees it and reports the box as closed, and later calls return at their
        // start without showing anything.
        requestTermination();
        if (modal && modal->isVisible())
            modal->reject();
    };
    return calls;
}

} // namespace

// Adds the controls that belong to start-up and closing, then wires them. The form's panels and
// fields must exist already, as they are used at once. The new controls get a Qt parent that
// deletes them, so the form's members do not own them. The news group rule learns here whether the
// name is still empty, before the change signal is connected.
WindowLifecycle::WindowLifecycle(TForm1& form)
    : form_(form), newsGroupRule_(form.NewsGroupNm->text().isEmpty())
{
    // The labels of the server's highest number and the watermark, at the bottom left.
    form_.MsgHighLabel = watermarkLabel(form_.Panel1, "MsgHighLabel", QStringLiteral("SvrHigh:"),
                                        QRect(4, 4, 88, 16));
    form_.LastWMLabel = watermarkLabel(form_.Panel1, "LastWMLabel", QStringLiteral("Last WM:"),
                                       QRect(4, 20, 88, 16));
    // QLabel has no signal for a double click, so both labels send their events through
    // eventFilter.
    form_.MsgHighLabel->installEventFilter(this);
    form_.LastWMLabel->installEventFilter(this);

    form_.DefaultNG1 = new QPushButton(QStringLiteral("Default"), form_.ParamsPanel);
    form_.DefaultNG1->setObjectName(QStringLiteral("DefaultNG1"));
    form_.DefaultNG1->setGeometry(218, 80, 62, 22); // beside "News group name"
    form_.DefaultNG1->setContextMenuPolicy(Qt::NoContextMenu);
    connect(form_.DefaultNG1, &QPushButton::clicked, this, &WindowLifecycle::DefaultNG1Click);
    connect(form_.NewsGroupNm, &QLineEdit::textChanged, this, &WindowLifecycle::NewsGroupNmChange);

    // In the toolbar strip, so the Params panel lies over it as over the rest of the strip.
    form_.WarnKeyID1 =
        new QLabel(QStringLiteral("WARNING: ThrowKeyID not checked!"), form_.Panel20);
    form_.WarnKeyID1->setObjectName(QStringLiteral("WarnKeyID1"));
    form_.WarnKeyID1->setGeometry(515, 0, 262, 19);
    form_.WarnKeyID1->setAlignment(Qt::AlignCenter);
    QFont warningFont(QStringLiteral("Verdana"));
    warningFont.setPixelSize(12);
    warningFont.setBold(true);
    form_.WarnKeyID1->setFont(warningFont);
    // The selector with the object name limits the colours to this label; a plain style would also
    // reach child widgets and its tooltip.
    form_.WarnKeyID1->setStyleSheet(
        QStringLiteral("QLabel#WarnKeyID1 { background-color: #ffff00; color: #000080; }"));
    form_.WarnKeyID1->hide();

    // The icon stays invisible until show() is called, which minimiseToTray does.
    form_.TrayIcon1 = new QSystemTrayIcon(programIcon(), &form_);
    form_.TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    form_.TrayIcon1->setToolTip(form_.windowTitle());
    connect(form_.TrayIcon1, &QSystemTrayIcon::activated, this, &WindowLifecycle::TrayIcon1Click);

    ActionButtonSet set;
    // Takes the push buttons that are in Panel20 at this moment, so the toolbar has to be built
    // before this object. A button put into the strip later is not in the set.
    for (QPushButton* button : form_.Panel20->findChildren<QPushButton*>())
        set.toolbar.append(button);
    set.checkForMessages = form_.GetHeadersOnly;
    set.download = form_.GetHeadersButton;
    set.decrypt = form_.DecryptButton;
    set.mint = form_.MintButton;
    set.close = form_.CloseButton1;
    set.params = form_.ParamsButton;
    set.workArea = form_.Memo1;
    set.statusPanel = form_.ProgressPanel;
    set.window = &form_;
    // The state is handed over as callables, so that it can be read afresh when needed instead of
    // being frozen here. isVisibleTo tells whether the Params panel is open within the form even
    // while the form itself is hidden in the tray, where isVisible would say no.
    buttons_ = std::make_unique<ActionButtons>(
        std::move(set),
        ActionButtons::State{
            [this] { return form_.clientState().StartupFailed; },
            [this] { return form_.ParamsPanel->isVisibleTo(&form_); },
            [this] { return form_.DisableMsgCheck->isChecked() || form_.DecryptOnly->isChecked(); },
            [this](bool popUp) {
                switchMenu(*form_.Memo1, workAreaMenu_, popUp);
                switchMenu(*form_.StringGrid1, gridMenu_, popUp);
            }});
    connect(form_.CloseButton1, &QPushButton::clicked, this, &WindowLifecycle::CloseButton1Click);
}

WindowLifecycle::~WindowLifecycle() = default;

bool WindowLifecycle::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == form_.MsgHighLabel || watched == form_.LastWMLabel)) {
        LastWMLabelDblClick();
        // The double click ends here and does not reach the label; other events take the normal
        // way below.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Binds the boxes on first need, since they may not exist yet when this object is made. Until then
// each call tries again and returns empty functions, which is why callers test a function before
// using it. Calls given through setBoxes stay in force as long as they include a modal one.
const BoxCalls& WindowLifecycle::boxes()
{
    if (!boxes_.modal && form_.messageBoxes().MsgBxDlg1)
        boxes_ = boxCallsFor(form_.messageBoxes());
    return boxes_;
}

void WindowLifecycle::activated()
{
    if (!form_.clientState().ActivatedOnce) {
        // Everything the first activation waits for keeps the client busy, its buttons grey
        // (the connect delay included): a click meanwhile starts nothing, and a close request is
        // held until it has ended.
        const ActionButtons::Operation operation(*buttons_);
        // A box that waits when the program is told to end abandons the start-up.
        if (!abortable([this] { FormActivate(*this); }))
            setStartupFailed();
        return;
    }
    // A later activation takes no busy guard, so the buttons are left alone by it. ActivatedOnce
    // is only read here; it is set through setActivatedOnce().
    FormActivate(*this);
}

// On failure the labels and the watermark keep their old values and error holds the reason. On
// success the watermark is worked out anew from its present value, the server's highest number and
// the download limit, and is stored back, so a call can move it.
bool WindowLifecycle::selectGroupAndShowHigh(QString& error)
{
    qint64 high = 0;
    if (!selectNewsGroup(form_.IdNNTP1, form_.NewsGroupNm->text(), high, error))
        return false;
    rundisplay::showServerHigh(form_, high);
    rundisplay::setWatermark(
        form_, MsgNoToDL(rundisplay::watermark(form_), high, form_.MaxMsgDL->value()));
    // repaint() paints at once; an update left to the event loop could be held up by the blocking
    // work that follows.
    form_.LastWMLabel->repaint();
    qCInfo(lcConnection).noquote()
        << form_.MsgHighLabel->text() << "|" << form_.LastWMLabel->text();
    return true;
}

// Sets the watermark to the group's highest number as the connection object gives it, not to the
// number in the label's text. The rule can refuse, depending on whether the status panel or the
// Params panel is open.
void WindowLifecycle::LastWMLabelDblClick()
{
    if (!labelDoubleClickSetsWatermark(form_.ProgressPanel->isVisibleTo(&form_),
                                       form_.ParamsPanel->isVisibleTo(&form_)))
        return;
    rundisplay::setWatermark(form_, form_.IdNNTP1.GroupHigh());
}

// Article numbers count within one group, so a watermark from the old group means nothing in the
// new one and both fields go back to 0. textChanged comes with each typed letter and also when the
// program sets the text, so newsGroupRule_ decides which change counts.
void WindowLifecycle::NewsGroupNmChange()
{
    if (!newsGroupRule_.changeResetsWatermark())
        return;
    form_.HighWtrMark->setText(QStringLiteral("0"));
    form_.SavWtrMkHigh1->setText(QStringLiteral("0"));
}

void WindowLifecycle::DefaultNG1Click()
{
    const QString name = QString::fromLatin1(kDefaultNewsGroup);
    // A new name travels through textChanged to NewsGroupNmChange, which can reset the watermark.
    // If the default is already there, the field is not touched.
    if (form_.NewsGroupNm->text() != name)
        form_.NewsGroupNm->setText(name);
}

void WindowLifecycle::CloseButton1Click()
{
    // The button is grey while an operation runs; a click that slips through asks nothing.
    if (buttons_->busy())
        return;
    // The panels are closed before the question is asked, so they stay closed when the user
    // decides not to quit.
    form_.ProgressPanel->hide();
    form_.ProgressLabel1->hide();
    if (closeParamsPanel_)
        closeParamsPanel_();
    // Hidden here as well, which covers the case that no closer has been set.
    form_.ParamsPanel->hide();
    form_.ParamControls->hide();
    const QString question = quitQuestionText(gridHoldsMessages(*form_.StringGrid1),
                                              form_.Memo1->toPlainText().isEmpty());
    // Only the first button, answer 1, goes on. The second button, a closed box and a box that
    // does not exist yet all keep the program open, so there is no need to ask how the box was
    // closed.
    if (!boxes().modal || boxes().modal(2, question, QString(), QString(), nullptr) != 1)
        return;
    // Saved before the close so that a failure can be shown while the window is still there. The
    // failure is reported but does not stop the close.
    if (!form_.saveSettings())
        reportStorageProblems();
    form_.close();
}

void WindowLifecycle::reportStorageProblems()
{
    // Said while the user can still act on it; a close forced by a signal asks nothing.
    // Said once: the close that follows the Close button saves again.
    const QStringList& errors = form_.storageStatus().errors;
    if (errors.isEmpty() || storageProblemsReported_)
        return;
    // Set before the box opens, because events run while it waits and a second call in that time
    // must not repeat the message.
    storageProblemsReported_ = true;
    if (terminationRequested()) {
        // Nobody is there to answer a box, and nothing else would tell.
        for (const QString& error : errors)
            qWarning().noquote() << "vesperline: at close:" << error;
        return;
    }
    notice(errors.join(QStringLiteral("\r")));
}

// Decides whether the window may close now. During an operation the answer is no, and the window
// closes itself once the operation is over. The close handling runs at most once; a further
// request goes straight to the quit. After endProgramNow the close passes with no handling at all.
bool WindowLifecycle::FormCloseQuery()
{
    if (endingNow_)
        return true;
    if (!closeHandled_) {
        if (buttons_->busy()) {
            buttons_->whenIdle([this] { form_.close(); });
            return false;
        }
        // Set before the handling starts, since a box shown there lets events through and a second
        // close request would otherwise start the handling again.
        closeHandled_ = true;
        runCloseHandling();
    }
    // The close of the main window ends the program, also when the window is hidden in the
    // tray, where no "last window closed" follows (outside the event loop this does nothing).
    form_.TrayIcon1->hide();
    QCoreApplication::quit();
    return true;
}

// Hands the steps of the close, by position, to the free function. Failures are only collected and
// logged: the method returns nothing, and its caller lets the window close either way.
void WindowLifecycle::runCloseHandling()
{
    // The tunnel's end, the agent's and the scrubs keep the window live: a click meanwhile must
    // start nothing on a client that is being taken apart.
    const ActionButtons::BusyGuard busy(*buttons_);
    ClientState& state = form_.clientState();
    QString errors;
    // The vl:: is needed: inside the class the plain name means the member FormCloseQuery, which
    // hides the free function.
    vl::FormCloseQuery({[this] {
                            // A stalled server holds the close for a short time only.
                            form_.IdNNTP1.SetReadTimeout(std::chrono::seconds(5));
                            QString error;
                            if (!disconnectNewsServer(form_.IdNNTP1, &error))
                                qCInfo(lcConnection) << "disconnect at close:" << error;
                        },
                        [&state] { stopStunnel(state.StunnelProcess); },
                        [this] { form_.SaveHighWaterMark->setText(form_.HighWtrMark->text()); },
                        [this, &state] {
                            form_.DecryptOnly->setChecked(false);
                            form_.wipePassphraseFields();
                            state.wipeSecrets();
                        },
                        [] { removeLeftoverFiles(); }, [this] { endGpgAgent(); },
                        [this] {
                            if (!form_.saveSettings())
                                reportStorageProblems();
                        }},
                       &errors);
    if (!errors.isEmpty())
        qWarning().noquote() << "close handling:" << errors;
}

void WindowLifecycle::endGpgAgent()
{
    // The program's own home P/GnuPG whatever the Params say (the nym set-up always works
    // there), and the home they name when it is another. Never gpg's default home: without one
    // set, gpg ran with the user's own, whose agent serves other programs too.
    GpgSettings settings = clientGpgSettings(form_.gpgOptions());
    // The name is appended without a separator, so programFolder() has to end with a slash.
    const QString ownHome = vl::programFolder() + QStringLiteral("GnuPG");
    QStringList homes{ownHome};
    // Canonical paths resolve links and "..", so two spellings of one folder give one entry. The
    // path of a missing folder comes back empty: if both are missing they compare equal, and if
    // one is missing they differ. The loop below skips missing folders in either case.
    if (!settings.homeFolder.isEmpty() && QFileInfo(settings.homeFolder).canonicalFilePath() !=
                                              QFileInfo(ownHome).canonicalFilePath())
        homes.append(settings.homeFolder);
    for (const QString& home : std::as_const(homes)) {
        if (!QFileInfo(home).isDir())
            continue;
        settings.homeFolder = home;
        // Waits for the command to end before the next home is taken, as both use the same
        // settings with only the home exchanged.
        RunHiddenWait(gpgAgentKillRequest(settings));
    }
}

// Waiting boxes have to go first. An operation that waits in a box stays busy, and FormCloseQuery
// would put the close off until somebody answered it.
void WindowLifecycle::endRequested()
{
    form_.DecryptOnly->setChecked(false);
    // dismissAll records the request to end by itself; without boxes it is recorded directly, so
    // later steps see it in both cases.
    if (boxes().dismissAll)
        boxes().dismissAll();
    else
        requestTermination();
    form_.close();
}

void WindowLifecycle::WMQueryEndSession()
{
    form_.DecryptOnly->setChecked(false);
}

void WindowLifecycle::minimiseToTray()
{
    // Once the window is hidden the tray icon is the user's way back to it, so without a tray the
    // window must not be hidden.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return; // minimised to the task bar, where the window manager brings it back
    form_.hide();
    form_.TrayIcon1->show();
}

// The signal's reason is not taken, so a single, double, middle or right click on the icon brings
// the window back alike.
void WindowLifecycle::TrayIcon1Click()
{
    form_.showNormal();
    form_.raise();
    form_.activateWindow();
    form_.TrayIcon1->hide();
}

// -- the first activation's view of the window

bool WindowLifecycle::activatedOnce() const
{
    return form_.clientState().ActivatedOnce;
}
void WindowLifecycle::setActivatedOnce()
{
    form_.clientState().ActivatedOnce = true;
}
bool WindowLifecycle::busy() const
{
    // The first activation holds a guard of its own; a later activation during it changes
    // nothing either. An open Params panel keeps the window's parts disabled as well.
    return buttons_->busy() || form_.ParamsPanel->isVisible();
}
bool WindowLifecycle::startupFailed() const
{
    return form_.clientState().StartupFailed;
}
void WindowLifecycle::setStartupFailed()
{
    // Nothing in this class clears the flag again. The action buttons read it through the first of
    // their state callables.
    form_.clientState().StartupFailed = true;
    qCInfo(lcConnection) << "start-up failed";
}
bool WindowLifecycle::offlineStart() const
{
    return form_.clientState().OfflineStart;
}
int WindowLifecycle::stunnelDelayMs() const
{
    return form_.paramSettings().StunnelDelayMs;
}
QString WindowLifecycle::programFolder() const
{
    return vl::programFolder();
}
QString WindowLifecycle::serverName() const
{
    return form_.RetrieveServerNm->text();
}
int WindowLifecycle::port() const
{
    return form_.RPort->value();
}
bool WindowLifecycle::useStunnel() const
{
    return form_.UseRetrieveStunnelCB->isChecked();
}
QString WindowLifecycle::stunnelExePath() const
{
    return form_.clientState().StunnelExePath;
}
QString WindowLifecycle::stunnelConfPath() const
{
    return form_.clientState().StunnelConfPath;
}
QString WindowLifecycle::stunnelParamFile() const
{
    return form_.StunnelParamFile->text();
}
void WindowLifecycle::setStunnelParamFile(const QString& text)
{
    form_.StunnelParamFile->setText(text);
}
QString WindowLifecycle::usersPublicKeys() const
{
    return form_.UsersPublicKeys->text();
}
bool WindowLifecycle::secretSubjectEmpty() const
{
    return form_.StaticSubjectEB->text().isEmpty();
}
QString WindowLifecycle::userKeyFound() const
{
    return form_.gpgOptions().UserKeyFound;
}
bool WindowLifecycle::userDefGpgPaths() const
{
    return form_.UserDefGpgPaths->isChecked();
}
// Tests only that the three paths are filled in, not that the files exist.
bool WindowLifecycle::gpgPathsComplete() const
{
    const ParamSettings& p = form_.paramSettings();
    return !p.GpgExePath.isEmpty() && !p.PubKeyringPath.isEmpty() && !p.SecKeyringPath.isEmpty();
}
bool WindowLifecycle::sessionPassphraseOn() const
{
    return form_.KeepPasswordSession1->isChecked();
}
bool WindowLifecycle::throwKeyIdOn() const
{
    return form_.ThrowKeyID1->isChecked();
}
QString WindowLifecycle::nymServerDomain() const
{
    return form_.paramSettings().NymServerDomain;
}
void WindowLifecycle::setTrustedKeyId(const QString& id)
{
    form_.gpgOptions().TrustedKeyId = id;
}

void WindowLifecycle::FixMixCfgSendmail()
{
    // The start-up goes on: only a later send needs the new line.
    QString error;
    // A failure is shown to the user but not passed on to the caller.
    if (!vl::FixMixCfgSendmail(&error))
        notice(error);
}

void WindowLifecycle::restoreWindowPosition()
{
    // Each coordinate falls back to 10 on its own: a stored left of 300 without a stored top gives
    // (300, 10).
    const QPoint topLeft(form_.storedLeft().value_or(10), form_.storedTop().value_or(10));
    placeFrame(form_, topLeft);
    // The start-up's boxes that follow are centred on the window.
    waitUntilPlaced(form_, topLeft);
}

// The form for the first activation, which gives no colour, so the panel is red. The connection
// uses the form below, which can also report success on navy.
void WindowLifecycle::showStatus(const QString& text)
{
    showStatusText(form_.ProgressPanel, form_.ProgressBar, text);
}

void WindowLifecycle::showStatus(const QString& text, bool success)
{
    showStatusText(form_.ProgressPanel, form_.ProgressBar, text,
                   success ? StatusColour::Success : StatusColour::Working);
}

void WindowLifecycle::hideStatus()
{
    hideStatusPanel(form_.ProgressPanel, form_.ProgressBar);
}

void WindowLifecycle::TempDisableBtns(bool keepPanel, bool disable)
{
    buttons_->TempDisableBtns(keepPanel, disable);
}

void WindowLifecycle::clearGridSelection()
{
    rundisplay::clearGridSelection(form_);
}

void WindowLifecycle::focusNextControl()
{
    form_.focusNextChild();
}

// Which button was pressed is not reported back. Before the box exists the text goes to the log as
// a warning, so that it is not lost.
void WindowLifecycle::notice(const QString& text, const QString& first, const QString& second)
{
    qCInfo(lcConnection).noquote() << "notice:" << text;
    if (boxes().modal)
        boxes().modal(1, text, first, second, nullptr);
    else
        qWarning().noquote() << text;
}

// The connection's notices come without captions, so the usual pair is filled in here.
void WindowLifecycle::notice(const QString& text)
{
    notice(text, QStringLiteral("OK"), QStringLiteral("Cancel"));
}

// Tells three outcomes apart, where the box itself returns only a button number. Without a box the
// question counts as closed, never as agreed to.
BoxAnswer WindowLifecycle::ask(const QString& text, const QString& first, const QString& second)
{
    qCInfo(lcConnection).noquote() << "question:" << text;
    if (!boxes().modal)
        return BoxAnswer::Closed;
    bool closed = false;
    const int answer = boxes().modal(2, text, first, second, &closed);
    // Tested before the number, because a call that is turned away when the program ends also
    // returns the second button's answer and would pass for a real choice.
    if (closed)
        return BoxAnswer::Closed;
    return answer == 1 ? BoxAnswer::First : BoxAnswer::Second;
}

bool WindowLifecycle::askYesNo(const QString& text)
{
    // A closed box counts as No.
    return ask(text, QStringLiteral("Yes"), QStringLiteral("No")) == BoxAnswer::First;
}

void WindowLifecycle::noteNonModal(const QString& text)
{
    if (boxes().nonModal)
        boxes().nonModal(text);
    else
        qWarning().noquote() << text;
}

// Ends the program without the close handling: with the flag set, FormCloseQuery lets a close
// through before it saves or cleans up anything. exit() only tells the event loop to return, so
// the code after this call still runs and has to return by itself.
void WindowLifecycle::endProgramNow()
{
    endingNow_ = true;
    QCoreApplication::exit(0);
}

StunnelStart WindowLifecycle::startStunnel()
{
    ClientState& state = form_.clientState();
    // The process is kept in the client state, where the close handling finds it to stop the
    // tunnel and the connection set-up sees whether a tunnel exists.
    return vl::startStunnel(state.StunnelProcess, state.StunnelExePath, state.StunnelConfPath,
                            vl::programFolder(), form_.paramSettings().StunnelDelayMs,
                            stunnelLogFile(vl::programFolder()));
}

void WindowLifecycle::NymSetupWizard()
{
    steps_.NymSetupWizard();
}

bool WindowLifecycle::AcquireGpgKeys()
{
    return steps_.AcquireGpgKeys();
}

// Returns false as soon as the address menu fails, leaving the work area's focus, the Params lock
// and the check boxes as they were.
bool WindowLifecycle::buildMenusAndControls()
{
    steps_.BuildMagMenu();
    if (!steps_.BuildAddrMenu())
        return false;
    form_.repaint();
    form_.Memo1->setFocusPolicy(Qt::ClickFocus); // out of the Tab order until connected
    // click() toggles the box and sends its clicked signal, which setChecked() would not. The test
    // is needed because a click on a ticked box would untick it.
    if (!form_.CheckBox1->isChecked())
        form_.CheckBox1->click(); // locks the Params panel
    // The all-messages passphrase stays masked.
    if (form_.ShowPassphrase2)
        form_.ShowPassphrase2->setChecked(false);
    // Without a passphrase kept for the session, decrypting on a click is unticked and also
    // disabled, so that it cannot be ticked again by hand.
    if (!form_.KeepPasswordSession1->isChecked() && form_.DecryptyOnClick1) {
        form_.DecryptyOnClick1->setChecked(false);
        form_.DecryptyOnClick1->setEnabled(false);
    }
    setHintPause(kHintPauseMs);
    return true;
}

void WindowLifecycle::selectSingleKeyName()
{
    // With several keys the choice is left to the user. On an editable box setCurrentText() fills
    // the edit line, on a fixed list it selects the entry, so the call serves both.
    if (form_.PublicKeysComboBox->count() == 1)
        form_.PublicKeysComboBox->setCurrentText(form_.PublicKeysComboBox->itemText(0));
}

void WindowLifecycle::AskSessionPassphrase()
{
    steps_.AskSessionPassphrase();
}

void WindowLifecycle::showKeyIdWarningStrip()
{
    form_.WarnKeyID1->show();
}

// Collects the connection settings from the window, checks them and starts the connection. A
// failed check ends the start-up as failed before any connection is tried.
void WindowLifecycle::IdNNTP1StartRetrieveRtn()
{
    ConnectionSettings settings;
    settings.host = form_.RetrieveServerNm->text();
    settings.port = form_.RPort->value();
    // Without the login box ticked userPass stays empty, even if the field holds text.
    settings.useLogin = form_.RetrieveUserPassCB->isChecked();
    if (settings.useLogin)
        settings.userPass = form_.RetrieveUserPass->text();
    settings.stunnelDelayMs = form_.paramSettings().StunnelDelayMs;
    // The log file is named only when a tunnel process exists; a direct connection leaves it
    // empty.
    if (form_.clientState().StunnelProcess)
        settings.stunnelLogFile = stunnelLogFile(vl::programFolder());
    // All three checks run before the loop starts, but only the first problem is shown, since the
    // loop returns there. Control characters matter because NNTP sends one command per line, and a
    // line break inside a value would end the command early.
    for (const QString& problem :
         {checkPort(settings.port),
          checkNoControlCharacters(QStringLiteral("Retrieve host name"), settings.host),
          checkNoControlCharacters(QStringLiteral("Retrieve host username:password"),
                                   settings.userPass)}) {
        if (problem.isEmpty())
            continue;
        // Wiped before the notice, because the box can stay open for a long time and the login
        // would remain in memory meanwhile.
        wipe(settings.userPass);
        notice(problem);
        TempDisableBtns(false, true);
        hideStatus();
        setStartupFailed();
        return;
    }
    vl::IdNNTP1StartRetrieveRtn(*this, settings);
    wipe(settings.userPass);
}

bool WindowLifecycle::connectToServer(const QString& host, int port, const NewsLogin& login,
                                      QString& error)
{
    return connectNewsServer(form_.IdNNTP1, host, port, login, &error);
}

bool WindowLifecycle::ShowServerHigh(QString& error)
{
    // The same method that check and download use, so the labels and the watermark follow one rule
    // at start-up and later.
    return selectGroupAndShowHigh(error);
}

void WindowLifecycle::workAreaJoinsTabOrder()
{
    // Undoes the click-only focus set in buildMenusAndControls; StrongFocus accepts both Tab and
    // click.
    form_.Memo1->setFocusPolicy(Qt::StrongFocus);
}

} // namespace vl
