#include "main_program.h"

#include "close_signals.h"
#include "error_notice.h"
#include "fetcher_form.h"
#include "font_substitutions.h"
#include "modal_msgbox.h"
#include "session_bus.h"
#include "stat_sources.h"

#include <QApplication>
#include <sys/stat.h>

namespace vl {

int MainProgram(int argc, char* argv[])
{
    umask(077);
    preventSessionBusAutolaunch();
    QApplication app(argc, argv);
    installFontSubstitutions();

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
