/*
 * Runs the real program without a display, waits until it handles SIGTERM, sends that signal and
 * checks for a clean exit with saved settings. The wait is essential: before the handler is set,
 * SIGTERM would kill the process outright and the exit would not count as normal.
 */
#include "test_paths.h"

#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// True once the process catches SIGTERM, which the program arranges right after showing its
// main window.
bool catchesSigterm(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            // The mask is hexadecimal, with signal n at bit n - 1. SIGTERM is 15, so bit 14
            // (0x4000) must be set.
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask & (1ULL << (SIGTERM - 1)));
        }
    }
    return false;
}

TEST(VesperlineProgram, ComesUpAndClosesNormallyOnSigterm)
{
    const QString folder = QStringLiteral(VL_PROGRAM_FOLDER "/");
    // An ini left by an earlier run would satisfy the last check even if this run saved nothing.
    QFile::remove(folder + QStringLiteral("vesperline.ini"));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardInputFile(QProcess::nullDevice());
    program.start(folder + QStringLiteral("vesperline"), {});
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();

    bool up = false;
    // Waits about 30 s at most (600 times 50 ms) and stops early if the program ends by itself.
    for (int i = 0; i < 600 && !up && program.state() == QProcess::Running; ++i) {
        up = catchesSigterm(program.processId());
        if (!up)
            QThread::msleep(50);
    }
    ASSERT_TRUE(up) << "the main window did not come up";

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    // The normal close ran: it saved the window's values.
    QFile ini(folder + QStringLiteral("vesperline.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("Form1_Left="));
}

} // namespace
