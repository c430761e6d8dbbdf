#include "ui/check_messages_wiring.h"

#include "modal_msgbox.h"
#include "news/watermark.h"
#include "params/param_field_checks.h"
#include "startup/program_folder.h"
#include "termination.h"
#include "ui/action_buttons.h"
#include "ui/main_window.h"
#include "ui/params_panel_wiring.h"
#include "ui/status_panel.h"
#include "ui/window_lifecycle.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace vl {

CheckMessagesWiring::CheckMessagesWiring(TForm1& form, WindowLifecycle& lifecycle,
                                         ParamsPanelWiring& params)
    : form_(form), lifecycle_(lifecycle), params_(params)
{
    connect(form_.GetHeadersOnly, &QPushButton::clicked, this,
            &CheckMessagesWiring::GetHeadersOnlyClick);
}

void CheckMessagesWiring::GetHeadersOnlyClick()
{
    // The button is disabled in decrypt-only mode; a click that slips through changes nothing.
    if (form_.DecryptOnly->isChecked())
        return;
    if (form_.clientState().OfflineStart) {
        form_.ProgressBar->hide();
        showStatusText(form_.ProgressPanel, form_.ProgressBar,
                       QString::fromLatin1(kNoConnectionRestart));
        form_.StringGrid1->clearSelection();
        form_.StringGrid1->setCurrentItem(nullptr);
        return;
    }
    form_.ProgressPanel->hide();
    params_.closeSilently();
    form_.ParamControls->hide();
    lifecycle_.buttons().TempDisableBtns(true, true);
    CheckHeadersOnly();
    lifecycle_.buttons().TempDisableBtns(false, false);
}

void CheckMessagesWiring::CheckHeadersOnly()
{
    NntpCheckServer server(form_.IdNNTP1, [this](QString& error) { return ShowServerHigh(error); });
    // The secret subject is read once: its field cannot change while the check holds the
    // window. The prepared copy lives no longer than the check and is wiped with it.
    HSubMatcher hSub(form_.StaticSubjectEB->text());
    CheckForMessages check(
        server, *this, [&hSub](std::string_view subject) { return hSub.matches(subject); }, clock_);
    CheckSettings settings;
    settings.maxMsgLen = form_.MaxMsgLen->value();
    settings.resetWatermarkIfNothing = form_.ResetWMchk->isChecked();
    settings.logFileOn = form_.paramSettings().LogFileOn;
    settings.logPath = programFolder() + QStringLiteral("System/log.txt");
    check.CheckHeadersOnly(settings);
}

bool CheckMessagesWiring::ShowServerHigh(QString& error)
{
    // The newsgroup name goes into the GROUP command as typed.
    error = checkNoControlCharacters(QStringLiteral("News group name"), form_.NewsGroupNm->text());
    if (!error.isEmpty())
        return false;
    return lifecycle_.selectGroupAndShowHigh(error);
}

void CheckMessagesWiring::setCheckCaption(const QString& caption)
{
    form_.GetHeadersOnly->setText(caption);
    form_.GetHeadersOnly->repaint();
}

void CheckMessagesWiring::showServerHigh(std::int64_t serverHigh)
{
    form_.MsgHighLabel->setText(serverHighCaption(serverHigh));
    form_.MsgHighLabel->repaint();
}

std::int64_t CheckMessagesWiring::watermark() const
{
    return form_.HighWtrMark->text().toLongLong();
}

void CheckMessagesWiring::setWatermark(std::int64_t watermark)
{
    form_.HighWtrMark->setText(QString::number(watermark));
    form_.LastWMLabel->setText(lastWatermarkCaption(watermark));
}

void CheckMessagesWiring::saveRunStart(std::int64_t watermark, std::int64_t serverHigh)
{
    form_.SavWtrMkHigh1->setText(QString::number(watermark));
    form_.SavMsgHigh1->setText(QString::number(serverHigh));
}

void CheckMessagesWiring::showProgress(int value, int maximum)
{
    // The panel was left red with its bar shown when it was last hidden.
    form_.ProgressBar->setMinimum(0);
    form_.ProgressBar->setMaximum(maximum);
    form_.ProgressBar->setValue(value);
    form_.ProgressBar->show();
    form_.ProgressPanel->show();
    form_.ProgressPanel->raise();
    form_.ProgressPanel->repaint();
}

// The check processes window messages right after each of these, which paints what they
// scheduled.
void CheckMessagesWiring::setProgress(int value)
{
    form_.ProgressBar->setValue(value);
    form_.ProgressBar->update();
}

void CheckMessagesWiring::showProgressLabel(const QString& text)
{
    form_.ProgressLabel1->setText(text);
    form_.ProgressLabel1->show();
    form_.ProgressLabel1->raise();
    form_.ProgressLabel1->update();
}

void CheckMessagesWiring::hideProgress()
{
    form_.ProgressBar->hide();
    form_.ProgressLabel1->hide();
}

void CheckMessagesWiring::clearStatusText()
{
    form_.ProgressPanel->clear();
}

void CheckMessagesWiring::showStatus(const QString& text, bool success)
{
    showStatusText(form_.ProgressPanel, form_.ProgressBar, text,
                   success ? StatusColour::Success : StatusColour::Working);
}

void CheckMessagesWiring::hideStatus()
{
    form_.ProgressLabel1->hide();
    hideStatusPanel(form_.ProgressPanel, form_.ProgressBar);
}

void CheckMessagesWiring::appendWorkAreaLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    // Each number becomes a new last line: after a text that ends without a line break, one is
    // put in first; an empty last line is used as it is.
    QTextCursor cursor(form_.Memo1->document());
    cursor.movePosition(QTextCursor::End);
    const bool onEmptyLine = form_.Memo1->document()->lastBlock().text().isEmpty();
    cursor.insertText((onEmptyLine ? QString() : QStringLiteral("\n")) +
                      lines.join(QLatin1Char('\n')));
}

void CheckMessagesWiring::notice(const QString& text)
{
    TMsgBxDlg1* box = form_.messageBoxes().MsgBxDlg1;
    // A check abandoned because the program is ending says nothing; the close follows.
    if (!box || terminationRequested()) {
        qWarning().noquote() << text;
        return;
    }
    QString unused;
    box->CentralMessagesRtn(1, text, unused);
}

void CheckMessagesWiring::processEvents()
{
    QCoreApplication::processEvents();
}

} // namespace vl
