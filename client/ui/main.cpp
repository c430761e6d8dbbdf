#include "close_signals.h"
#include "credential_store.h"
#include "font_substitutions.h"
#include "local_msgbox.h"
#include "modal_msgbox.h"
#include "process/process_runner.h"
#include "session_bus.h"
#include "silent_abort.h"
#include "startup/program_folder.h"
#include "ui/console_window.h"
#include "ui/main_window.h"
#include "ui/program_icon.h"
#include "ui/received_messages_window.h"
#include "ui/sent_messages_window.h"
#include "ui/window_lifecycle.h"
#include "ui/window_position.h"
#include "ui/work_area_wiring.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QTimer>
#include <sys/resource.h>
#include <sys/stat.h>

namespace vl {
namespace {

// Files the program creates are the user's alone, and a crash leaves no memory image (with
// passphrases in it) on disk.
void protectProcess()
{
    umask(077);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
}

int MainProgram(int argc, char* argv[])
{
    protectProcess();
    preventSessionBusAutolaunch();
    QApplication app(argc, argv);
    // The program ends when its main window closes (the close handling says so), not when the
    // last window is gone: a box answered while the main window is hidden in the tray would
    // otherwise end it without the close handling.
    QApplication::setQuitOnLastWindowClosed(false);
    setProgramFolder(QCoreApplication::applicationDirPath());
    QDir::setCurrent(programFolder());
    installFontSubstitutions();
    QApplication::setWindowIcon(programIcon());

    KeychainCredentialStore credentials(QStringLiteral("vesperline"));
    TForm1 Form1(&credentials);
    TMsgBxDlg1 MsgBxDlg1;
    TLocalMsgBxDlg1 LocalMsgBxDlg1;
    MsgBxDlg1.setMainWindow(&Form1);
    LocalMsgBxDlg1.setMainWindow(&Form1);
    Form1.setMessageBoxes({&MsgBxDlg1, &LocalMsgBxDlg1});
    TForm2 Form2(Form1.Memo1, &MsgBxDlg1);
    TForm3 Form3(Form1.Memo1, &MsgBxDlg1);
    Form1.workArea().setRecordWindows(&Form2, &Form3);
    installConsoleWindows();
    // The boxes are raised after the window, never the window after a box, so that a box that
    // waits stays in sight also without a window manager.
    setBringToFrontHook([&Form1, &MsgBxDlg1, &LocalMsgBxDlg1] {
        Form1.raise();
        for (QWidget* box :
             {static_cast<QWidget*>(&LocalMsgBxDlg1), static_cast<QWidget*>(&MsgBxDlg1)})
            if (box->isVisible())
                box->raise();
        Form1.activateWindow();
        Form1.repaint();
    });
    // Centred until the first activation puts it where it was.
    centreOnScreen(Form1);
    Form1.show();
    // Not every platform activates a window that is shown: the first activation, which
    // completes the start-up, runs once the window is on screen.
    QTimer::singleShot(0, &Form1.lifecycle(), &WindowLifecycle::activated);

    // SIGTERM and SIGINT close the window the normal way, so that no plain text and no tunnel
    // are left behind and the watermark is kept; a box waiting for an answer is ended first.
    // The session's end only unticks "Decrypt only": the session's own SIGTERM follows.
    CloseSignals closeSignals([&Form1] { Form1.lifecycle().endRequested(); },
                              [&Form1] { Form1.lifecycle().WMQueryEndSession(); });
    return app.exec();
}

} // namespace
} // namespace vl

int main(int argc, char* argv[])
{
    return vl::MainProgram(argc, argv);
}
