#include "ui/check_messages_wiring.h"

#include "modal_msgbox.h"
#include "news/watermark.h"
#include "params/param_field_checks.h"
#include "startup/data_files.h"
#include "termination.h"
#include "ui/action_buttons.h"
#include "ui/main_window.h"
#include "ui/params_panel_wiring.h"
#include "ui/run_display.h"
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
    : FormRunView(form, form.GetHeadersOnly), form_(form), lifecycle_(lifecycle), params_(params)
{
    connect(form_.GetHeadersOnly, &QPushButton::clicked, this,
            &CheckMessagesWiring::GetHeadersOnlyClick);
}

void CheckMessagesWiring::GetHeadersOnlyClick()
{
    // The button is disabled in decrypt-only mode and while another operation runs; a click
    // that slips through changes nothing.
    if (form_.DecryptOnly->isChecked() || lifecycle_.buttons().busy())
        return;
    const ActionButtons::BusyGuard busy(lifecycle_.buttons());
    if (rundisplay::refuseOfflineStart(form_))
        return;
    form_.ProgressPanel->hide();
    params_.closeSilently();
    form_.ParamControls->hide();
    const ActionButtons::Operation operation(lifecycle_.buttons());
    CheckHeadersOnly();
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
    settings.logPath = messageLogPath();
    check.CheckHeadersOnly(settings);
}

bool selectGroupChecked(TForm1& form, WindowLifecycle& lifecycle, QString& error)
{
    error = checkNoControlCharacters(QStringLiteral("News group name"), form.NewsGroupNm->text());
    if (!error.isEmpty())
        return false;
    return lifecycle.selectGroupAndShowHigh(error);
}

bool CheckMessagesWiring::ShowServerHigh(QString& error)
{
    return selectGroupChecked(form_, lifecycle_, error);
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

} // namespace vl
