#include "main_program.h"

#include "close_signals.h"
#include "error_notice.h"
#include "fetcher_form.h"
#include "modal_msgbox.h"
#include "stat_sources.h"

#include <QApplication>
#include <QFont>
#include <sys/stat.h>

namespace vl {
namespace {

// The designed fonts are not on Linux; these are the packaged ones that stand in for them.
void substituteDesignFonts()
{
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    QFont::insertSubstitution(QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
}

} // namespace

int MainProgram(int argc, char* argv[])
{
    umask(077);
    QApplication app(argc, argv);
    substituteDesignFonts();

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (isAutoUpdateSwitch(arguments))
        setErrorNoticeFunction(writeErrorNoticeToStandardError);

    TForm1 form(QCoreApplication::applicationDirPath() + QLatin1Char('/'), arguments);
    // pingrove carries the client's modal message box: created once, never shown.
    TMsgBxDlg1 MsgBxDlg1;
    form.show();
    // SIGTERM and SIGINT close the window the normal way, so that its state is kept; during a
    // refresh the close waits for the run's end like any other.
    CloseSignals closeSignals([&form] { form.close(); }, {});
    const int status = app.exec();
    return status != 0 ? status : form.exitCode();
}

} // namespace vl
