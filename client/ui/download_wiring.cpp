#include "ui/download_wiring.h"

#include "gpg/decrypt_only_trial.h"
#include "gpg/gpg_locator.h"
#include "modal_msgbox.h"
#include "msgbox_kinds.h"
#include "secure_memory.h"
#include "startup/data_files.h"
#include "startup/program_folder.h"
#include "ui/action_buttons.h"
#include "ui/check_messages_wiring.h"
#include "ui/main_window.h"
#include "ui/message_grid.h"
#include "ui/params_panel_wiring.h"
#include "ui/run_display.h"
#include "ui/status_panel.h"
#include "ui/window_lifecycle.h"
#include "workarea/message_records.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

namespace vl {

DownloadWiring::DownloadWiring(TForm1& form, WindowLifecycle& lifecycle, ParamsPanelWiring& params,
                               MessageGrid& grid)
    : FormRunView(form, form.GetHeadersButton), form_(form), lifecycle_(lifecycle), params_(params),
      grid_(grid)
{
    connect(form_.GetHeadersButton, &QPushButton::clicked, this, &DownloadWiring::GetHeadersClick);
    // The bar and the label have no clicked signal, so their mouse events are watched through this
    // object's event filter.
    form_.ProgressBar->installEventFilter(this);
    form_.ProgressLabel1->installEventFilter(this);
}

bool DownloadWiring::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == form_.ProgressBar || watched == form_.ProgressLabel1) &&
        event->type() == QEvent::MouseButtonRelease)
        ProgressBarClick();
    // The release is noted but not consumed, so the control still handles it as usual.
    return QObject::eventFilter(watched, event);
}

void DownloadWiring::ProgressBarClick()
{
    // Nothing is stopped here; the running download learns of the click when it calls
    // takeCancelRequest.
    form_.clientState().CancelRequested = true;
}

void DownloadWiring::GetHeadersClick()
{
    if (lifecycle_.buttons().busy())
        return; // a click that slipped past the disabled button while another operation runs
    const ActionButtons::BusyGuard busy(lifecycle_.buttons());
    if (rundisplay::refuseOfflineStart(form_))
        return;
    form_.ProgressPanel->hide();
    params_.closeSilently();
    form_.ParamControls->hide();
    const ActionButtons::Operation operation(lifecycle_.buttons());
    // The progress bar and its label cancel the download: the only input the run takes.
    const ActionButtons::Passage cancelBar(lifecycle_.buttons(), form_.ProgressBar);
    const ActionButtons::Passage cancelLabel(lifecycle_.buttons(), form_.ProgressLabel1);
    DownloadMessages();
}

void DownloadWiring::DownloadMessages()
{
    NntpDownloadServer server(
        form_.IdNNTP1, [this](QString& error) { return ShowServerHigh(error); }, window_);
    // The secret subject is read once: its field cannot change while the download holds the
    // window. The prepared copy lives no longer than the download and is wiped with it.
    HSubMatcher hSub(form_.StaticSubjectEB->text());
    const SubjectTest isForUser = [&hSub](std::string_view subject) {
        return hSub.matches(subject);
    };
    // The trial gets the passphrase from the client state and leaves its verdict there as well as
    // returning it. The error text is copied out in either case, so the caller can tell a failed
    // run from a plain refusal.
    const BodyTrial trial = [this](const TIdMessage& article, QString& error) {
        form_.PassphrasePanel2->hide();
        ClientState& state = form_.clientState();
        const TrialOutcome outcome = CheckAllMsgs(clientGpgSettings(form_.gpgOptions()),
                                                  QByteArray::fromStdString(article.BodyText()),
                                                  state.DecryptPassphrase, programFolder());
        state.TrialDecryptOK = outcome.accepted;
        error = outcome.error;
        return outcome.accepted;
    };
    // The qualifier is needed: inside this class the plain name means the member function, which
    // hides the class of the same name.
    vl::DownloadMessages download(server, *this, grid_.store(), isForUser, trial, clock_);

    DownloadSettings settings;
    settings.maxMsgLen = form_.MaxMsgLen->value();
    settings.decryptOnly = form_.DecryptOnly->isChecked();
    settings.logFileOn = form_.paramSettings().LogFileOn;
    settings.logPath = messageLogPath();
    settings.saveReceivedOn = form_.paramSettings().SaveReceivedOn;
    settings.receivedPath = messageRecordPath(MessageRecord::Received);
    lastResult_ = download.Run(settings);
}

bool DownloadWiring::ShowServerHigh(QString& error)
{
    return selectGroupChecked(form_, lifecycle_, error);
}

QString DownloadWiring::runCaption() const
{
    return form_.GetHeadersButton->text();
}

void DownloadWiring::appendWorkAreaLines(const QStringList&)
{
    // The download shows its finds in the grid, never in the work area.
}

bool DownloadWiring::gridHoldsMessages() const
{
    return grid_.holdsMessages();
}

bool DownloadWiring::askYesNo(const QString& text)
{
    TMsgBxDlg1* box = form_.messageBoxes().MsgBxDlg1;
    // Without a message box the question counts as answered "No".
    if (!box)
        return false;
    box->ButtonParams(QStringLiteral("Yes"), QStringLiteral("No"));
    QString unused;
    box->CentralMessagesRtn(MsgBxQuestion, text, unused);
    return box->MsgBxResult() == MsgBxAnswerFirst;
}

void DownloadWiring::clearGrid()
{
    grid_.clearRows();
}

void DownloadWiring::addGridRow(std::int64_t number, QLatin1String subject, QLatin1String date)
{
    grid_.AddGridRow(number, subject, date);
}

void DownloadWiring::repaintGrid()
{
    // repaint() draws at once, where update() would wait for the event loop. The viewport is the
    // target because the table draws its cells there.
    form_.StringGrid1->viewport()->repaint();
}

void DownloadWiring::setGridEnabled(bool enabled)
{
    form_.StringGrid1->setEnabled(enabled);
}

// Reading also clears the flag, so one click yields true once and the next call returns false
// unless the user has clicked again.
bool DownloadWiring::takeCancelRequest()
{
    ClientState& state = form_.clientState();
    const bool requested = state.CancelRequested;
    state.CancelRequested = false;
    return requested;
}

void DownloadWiring::closeParamsPanel()
{
    // The panel cannot be opened while the buttons are disabled; were it open, its close gives
    // nothing back while the download runs.
    if (!form_.ParamsPanel->isVisibleTo(&form_))
        return;
    params_.closeSilently();
}

void DownloadWiring::endDecryptOnly()
{
    wipe(form_.clientState().DecryptPassphrase);
    if (!form_.DecryptOnly->isChecked())
        return;
    // Its handler gives the Params button back only once the download has ended.
    form_.DecryptOnly->setChecked(false);
}

} // namespace vl
