/*
 * Writes a run's state into the main window's widgets and reads the watermark back out of them, so
 * the text of HighWtrMark is the value the next step works with. Painting comes in two strengths:
 * repaint() draws at once, while update() waits for the event processing that follows.
 * showProgress and showStatus share one panel and bar, and showStatus hides the bar that
 * showProgress displays.
 */
#include "ui/run_display.h"

#include "modal_msgbox.h"
#include "news/watermark.h"
#include "termination.h"
#include "ui/main_window.h"
#include "ui/status_panel.h"

#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

namespace vl::rundisplay {

void setCaption(QPushButton* button, const QString& caption)
{
    button->setText(caption);
    button->repaint();
}

void showServerHigh(TForm1& form, std::int64_t serverHigh)
{
    form.MsgHighLabel->setText(serverHighCaption(serverHigh));
    form.MsgHighLabel->repaint();
}

// Empty or non-numeric text gives 0, because toLongLong() returns 0 when it cannot convert.
std::int64_t watermark(const TForm1& form)
{
    return form.HighWtrMark->text().toLongLong();
}

void setWatermark(TForm1& form, std::int64_t watermark)
{
    form.HighWtrMark->setText(QString::number(watermark));
    form.LastWMLabel->setText(lastWatermarkCaption(watermark));
}

// Keeps the run's starting pair in fields of its own, so that later calls of setWatermark() leave
// it unchanged.
void saveRunStart(TForm1& form, std::int64_t watermark, std::int64_t serverHigh)
{
    form.SavWtrMkHigh1->setText(QString::number(watermark));
    form.SavMsgHigh1->setText(QString::number(serverHigh));
}

void showProgress(TForm1& form, int value, int maximum)
{
    // The panel was left red with its bar shown when it was last hidden.
    form.ProgressBar->setMinimum(0);
    // The range is set before the value, because QProgressBar ignores a value outside its current
    // range. A maximum of 0 together with the minimum of 0 turns the bar into a busy indicator.
    form.ProgressBar->setMaximum(maximum);
    form.ProgressBar->setValue(value);
    form.ProgressBar->show();
    form.ProgressPanel->show();
    form.ProgressPanel->raise();
    form.ProgressPanel->repaint();
}

// The runs process window messages right after each of these, which paints what they
// scheduled.
void setProgress(TForm1& form, int value)
{
    form.ProgressBar->setValue(value);
    form.ProgressBar->update();
}

void showProgressLabel(TForm1& form, const QString& text)
{
    form.ProgressLabel1->setText(text);
    form.ProgressLabel1->show();
    form.ProgressLabel1->raise();
    form.ProgressLabel1->update();
}

void hideProgress(TForm1& form)
{
    form.ProgressBar->hide();
    form.ProgressLabel1->hide();
}

void clearStatusText(TForm1& form)
{
    form.ProgressPanel->clear();
}

void showStatus(TForm1& form, const QString& text, bool success)
{
    showStatusText(form.ProgressPanel, form.ProgressBar, text,
                   success ? StatusColour::Success : StatusColour::Working);
}

void hideStatus(TForm1& form)
{
    form.ProgressLabel1->hide();
    hideStatusPanel(form.ProgressPanel, form.ProgressBar);
}

void notice(TForm1& form, const QString& text)
{
    TMsgBxDlg1* box = form.messageBoxes().MsgBxDlg1;
    // A run abandoned because the program is ending says nothing; the close follows.
    if (!box || terminationRequested()) {
        // The text still reaches the log when no box can show it.
        qWarning().noquote() << text;
        return;
    }
    QString unused;
    box->CentralMessagesRtn(1, text, unused);
}

bool refuseOfflineStart(TForm1& form)
{
    if (!form.clientState().OfflineStart)
        return false;
    showOfflineStatus(form, QString::fromLatin1(kNoConnectionRestart));
    return true;
}

void showOfflineStatus(TForm1& form, const QString& text)
{
    form.ProgressBar->hide();
    showStatusText(form.ProgressPanel, form.ProgressBar, text);
    clearGridSelection(form);
}

void clearGridSelection(TForm1& form)
{
    form.StringGrid1->clearSelection();
    // clearSelection() leaves the current cell as it is, so that is dropped separately.
    form.StringGrid1->setCurrentItem(nullptr);
}

} // namespace vl::rundisplay
