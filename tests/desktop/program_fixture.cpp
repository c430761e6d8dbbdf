/*
 * Prepares a folder in which vesperline can start, launches it there and lets a test watch and end
 * it. ProgramFolder copies the built files, then writes param.txt and vesperline.ini from the
 * FolderSetup; a step that fails leaves its reason in error_ and ends the construction, so ok()
 * has to be checked before a run. VesperlineRun starts the program with that folder as working
 * directory and blocks until the main window is viewable. The two share only the files on disk:
 * the program writes its settings and log, and iniValue() and logText() read them back.
 */
#include "program_fixture.h"

#include "test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <csignal>

namespace vl::test {
namespace {

// The key pair whose name appears last in the listing has its secret key here and no
// passphrase: any answer to the session prompt passes.
constexpr char kUserName[] = "Twin Name";

// The value goes in unescaped, so it must be one QSettings reads back unchanged: a comma would
// turn it into a list, a backslash would start an escape.
QByteArray iniLine(const char* key, const QString& value)
{
    return QByteArray(key) + '=' + value.toUtf8() + '\n';
}

QByteArray flag(bool on)
{
    return on ? QByteArrayLiteral("True") : QByteArrayLiteral("False");
}

} // namespace

ProgramFolder::ProgramFolder(const FolderSetup& setup)
    : home_(setup.completeStart ? GpgTestHome::Keys::TestKeys : GpgTestHome::Keys::None)
{
    if (!home_.ok()) {
        error_ = home_.error();
        return;
    }
    if (!copyProgramFiles())
        return;

    QByteArray param("logfile=1\n");
    QByteArray ini("[Form1]\n");
    // Without a position neither key is written, which leaves the placing of the window to the
    // program.
    if (setup.position) {
        ini += iniLine("Form1_Left", QString::number(setup.position->x()));
        ini += iniLine("Form1_Top", QString::number(setup.position->y()));
    }
    ini += "ThrowKeyID1_Checked=" + flag(setup.throwKeyId) + '\n';
    ini += "KeepPasswordSession1_Checked=" + flag(setup.sessionPassphrase) + '\n';
    if (setup.completeStart) {
        // These paths are relative, so they depend on VesperlineRun making the folder the working
        // directory.
        param += "gnupghome=./GnuPG\ngnupgpath=./GnuPG/gpg\npubkeyringpath=./GnuPG/pubring.kbx\n"
                 "seckeyringpath=./GnuPG/pubring.kbx\n";
        ini += "UserDefGpgPaths_Checked=True\n";
        ini += iniLine("UsersPublicKeys_Text", QLatin1String(kUserName));
        // Taken over once from the earlier form of the file, as a first run of a moved folder.
        ini += iniLine("StaticSubjectEB_Text", QLatin1String(kSecretSubject));
        ini += iniLine("RetrieveServerNm_Text", QStringLiteral("127.0.0.1"));
        ini += iniLine("RPort_Value", QString::number(setup.newsPort));
        ini += iniLine("NewsGroupNm_Text", QLatin1String(kNewsGroup));
        ini += iniLine("StunnelParamFile_Text", QStringLiteral("rec-nntps.cfg"));
        ini += "UseRetrieveStunnelCB_Checked=False\n";
        // The whole backlog after article 1 is looked at: a watermark of 0 would skip it.
        ini += "MaxMsgDL_Value=1000\nMaxMsgLen_Value=100000\nSaveHighWaterMark_Text=1\n";
        // writeFile() creates no directories, so System/ has to exist by now.
        if (!writeFile(QStringLiteral("System/trustedkey.asc"),
                       "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nnot read here\n"))
            return;
    }
    if (!writeFile(QStringLiteral("param.txt"), param) ||
        !writeFile(QStringLiteral("vesperline.ini"), ini))
        return;
}

bool ProgramFolder::copyProgramFiles()
{
    const QString built = QStringLiteral(VL_PROGRAM_FOLDER "/");
    // QFile::copy() and QFile::link() do not create missing directories, so these two come first.
    QDir().mkpath(path() + QStringLiteral("Stunnel"));
    QDir().mkpath(path() + QStringLiteral("Mixmaster"));
    for (const char* file : {"vesperline", "Stunnel/rec-nntps.cfg", "Mixmaster/mix.cfg"}) {
        if (!QFile::copy(built + QLatin1String(file), path() + QLatin1String(file))) {
            error_ = QStringLiteral("could not copy %1").arg(QLatin1String(file));
            return false;
        }
    }
    // The canonical path is absolute with links resolved, so the new link works from another
    // folder; it is empty when the built folder has no stunnel.
    const QString stunnel =
        QFileInfo(built + QStringLiteral("Stunnel/stunnel")).canonicalFilePath();
    if (stunnel.isEmpty() || !QFile::link(stunnel, path() + QStringLiteral("Stunnel/stunnel"))) {
        error_ = QStringLiteral("no link to stunnel");
        return false;
    }
    return true;
}

bool ProgramFolder::writeFile(const QString& relative, const QByteArray& bytes)
{
    QFile file(path() + relative);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        error_ = QStringLiteral("could not write %1").arg(relative);
        return false;
    }
    return true;
}

// The section is part of the key: "Form1_Left" is looked up as "Form1/Form1_Left". A missing key
// gives nullopt, which a test can tell from a stored empty value.
std::optional<QString> ProgramFolder::iniValue(const QString& key) const
{
    const QSettings ini(path() + QStringLiteral("vesperline.ini"), QSettings::IniFormat);
    const QString full = QStringLiteral("Form1/") + key;
    if (!ini.contains(full))
        return std::nullopt;
    return ini.value(full).toString();
}

// Empty while there is no log yet, so a test can poll it from the start.
QString ProgramFolder::logText() const
{
    QFile log(path() + QStringLiteral("System/log.txt"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(log.readAll());
}

bool ProgramFolder::agentRunning() const
{
    return vl::test::agentRunning(home_.home());
}

VesperlineRun::VesperlineRun(const DesktopSession& desktop, const ProgramFolder& folder)
    : VesperlineRun(desktop, folder.path())
{
}

VesperlineRun::VesperlineRun(const DesktopSession& desktop, const QString& folder,
                             const QProcessEnvironment& extra)
    : desktop_(desktop)
{
    // The order matters: extra goes in last and so overrides both the desktop's variables and
    // ASAN_OPTIONS.
    QProcessEnvironment env = desktop.environment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    env.insert(extra);
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardInputFile(QProcess::nullDevice());
    outputFile_ = folder + QStringLiteral("output.txt");
    // Appending keeps the output of earlier runs in the same folder, so output() can hold more
    // than this run's text.
    process_.setStandardOutputFile(outputFile_, QIODevice::Append);
    process_.setWorkingDirectory(folder);
    process_.start(folder + QStringLiteral("vesperline"), {});
    if (!process_.waitForStarted(10000))
        return;
    // The result is not needed, because started() goes by mainWindow_. The wait also stops once
    // the process is no longer running, so an early exit need not use up the 30 seconds;
    // mainWindow_ then stays empty.
    DesktopSession::waitFor(
        [this] {
            for (const QString& window : desktop_.windowsOf(pid(), QStringLiteral("^Vesperline$")))
                if (desktop_.viewable(window)) {
                    mainWindow_ = window;
                    return true;
                }
            return process_.state() != QProcess::Running;
        },
        std::chrono::seconds(30));
}

// A program still running is killed outright and gets no chance to save its settings; a test that
// checks them calls terminateAndWait() first.
VesperlineRun::~VesperlineRun()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QStringList VesperlineRun::otherViewableWindows() const
{
    QStringList found;
    for (const QString& window : desktop_.windowsOf(pid(), QStringLiteral(".*")))
        if (window != mainWindow_ && desktop_.viewable(window))
            found << window;
    return found;
}

bool VesperlineRun::terminateAndWait()
{
    ::kill(static_cast<pid_t>(pid()), SIGTERM);
    return waitForEnd(std::chrono::seconds(30));
}

// QProcess also returns false here when it has already seen the process end, so a second call
// after a successful one does not report true.
bool VesperlineRun::waitForEnd(std::chrono::milliseconds timeout)
{
    return process_.waitForFinished(static_cast<int>(timeout.count()));
}

QString VesperlineRun::output() const
{
    QFile file(outputFile_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readAll());
}

} // namespace vl::test
