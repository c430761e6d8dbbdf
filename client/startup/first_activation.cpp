/*
 * Carries the start-up through the first activation: folder, tunnel, trusted key, identity, key
 * list, controls, required values and then the connection. FormActivate creates a short-lived
 * FirstRun for this, and later activations only refresh the window. A check that returns false
 * ends the run, and by then the host has been told that the start-up failed or, for a bad folder
 * path, to end the program. The order matters, since the tunnel step sets stunnelFilesOk_, which
 * the check of the required values reads.
 */
#include "startup/first_activation.h"

#include "pause.h"
#include "startup/writable_folder.h"

#include <QFile>
#include <QFileInfo>

namespace vl {

bool ValidPathChars(const QString& path)
{
    if (path.isEmpty())
        return false;
    for (const QChar c : path) {
        const char16_t u = c.unicode();
        // The ranges are spelled out because QChar::isLetter() would also let accented letters
        // through. "/opt/vl-1/" passes, "/opt/my vl/" fails at the blank.
        const bool ok = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') ||
                        (u >= u'a' && u <= u'z') || u == u'.' || u == u'_' || u == u'-' ||
                        u == u'/';
        if (!ok)
            return false;
    }
    return true;
}

QString ReadFirstLine(const QString& fileName)
{
    QFile file(fileName);
    // The isFile() test makes a folder of that name count as "NoFile" too.
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("NoFile");
    // The first line of a key file is short; a bounded read keeps a huge file from being loaded.
    const QByteArray head = file.read(4096);
    // A failed read also returns no bytes and so ends up here as "EOF".
    if (head.isEmpty())
        return QStringLiteral("EOF");
    // The line ends at whichever comes first, CR or LF: "ab\r\ncd" has CR at 2 and LF at 3 and
    // gives "ab". With neither, everything that was read is the line, at most 4096 bytes.
    qsizetype end = head.indexOf('\n');
    const qsizetype cr = head.indexOf('\r');
    if (cr >= 0 && (end < 0 || cr < end))
        end = cr;
    return QString::fromLatin1(end < 0 ? head : head.left(end));
}

QString trustedKeyIdFromFirstLine(const QString& firstLine)
{
    // Positions count from 0, so "pub:key:0A1B2C3D:x" gives "0A1B2C3D". A line of 8 characters or
    // fewer gives an empty id; the length is not checked here.
    return firstLine.mid(8, 8);
}

QString wizardOfferText(const QString& nymServerDomain)
{
    return QStringLiteral("The 'Your hSub pgp key name' and/or 'Secret subject (hSub)' fields "
                          "located in Params have yet to be set up.  If this is your first time "
                          "to run the program, it can set up your ") +
           nymServerDomain +
           QStringLiteral(" account for you [Click 'Setup'].  Otherwise, fix the parameters.");
}

namespace {

class FirstRun
{
public:
    explicit FirstRun(FirstActivationHost& host) : host_(host) {}

    void run()
    {
        // Set before the first check, so that an activation arriving while a box of this run is
        // open takes the short path in FormActivate and does not start a second run.
        host_.setActivatedOnce();
        if (!checkFolder())
            return;
        host_.restoreWindowPosition();
        host_.FixMixCfgSendmail();
        // The || chain stops at the first step that returns false, so the key list is not fetched
        // without a trusted key and an identity.
        if (!startTunnel() || !readTrustedKey() || !checkIdentity() || !listKeys())
            return;
        if (!host_.buildMenusAndControls()) {
            fail();
            return;
        }
        if (!checkRequiredValues())
            return;
        host_.selectSingleKeyName();
        // Asked only after the required values have passed, so a start-up that is going to fail
        // does not ask for a passphrase.
        if (host_.sessionPassphraseOn())
            host_.AskSessionPassphrase();
        if (!host_.throwKeyIdOn()) {
            host_.showKeyIdWarningStrip();
            host_.noteNonModal(QStringLiteral("Note: 'Throw Key ID' not checked.  Key ID will be "
                                              "present within encrypted message blocks."));
        }
        connect();
    }

private:
    // Returns false on every call, so that a check can end with "return fail();". It shows no
    // text; a caller with something to say does so first or uses failWith.
    bool fail()
    {
        host_.setStartupFailed();
        host_.TempDisableBtns(false, true);
        return false;
    }

    bool failWith(const char* text)
    {
        host_.notice(QString::fromLatin1(text));
        return fail();
    }

    bool checkFolder()
    {
        if (!ValidPathChars(host_.programFolder())) {
            host_.notice(QString::fromLatin1(kBadFolderText));
            host_.endProgramNow();
            return false;
        }
        // Said here once, instead of as the missing files and keys of the steps that follow.
        if (const auto unwritable = findUnwritableFolder(host_.programFolder())) {
            host_.notice(unwritableFolderNotice(*unwritable));
            return fail();
        }
        return true;
    }

    bool startTunnel()
    {
        if (host_.serverName().isEmpty() || host_.port() == 0)
            return true; // no tunnel; the Stunnel check below fails the start-up
        if (!QFileInfo(host_.stunnelExePath()).isFile() ||
            !QFileInfo(host_.stunnelConfPath()).isFile())
            return failWith(kStunnelFilesMissingText);
        // Set before useStunnel() is asked: both files must exist even when the tunnel is switched
        // off.
        stunnelFilesOk_ = true;
        if (!host_.useStunnel())
            return true;
        host_.showStatus(QStringLiteral("Starting Stunnel..."));
        pause(2000);
        const StunnelStart started = host_.startStunnel();
        host_.hideStatus();
        switch (started) {
        case StunnelStart::Running:
            return true;
        case StunnelStart::FailedToStart:
            return failWith(kStunnelNotStartedText);
        case StunnelStart::ExitedAtOnce: {
            // Its log names the reason: a port in use, a bad line of the configuration.
            const QString reason = stunnelFailureReason(stunnelLogFile(host_.programFolder()));
            host_.notice(QLatin1String(kStunnelEndedText) +
                         (reason.isEmpty() ? QString() : QStringLiteral("\r\r") + reason));
            return fail();
        }
        }
        // Catches a value that the switch does not name, which counts as a failure.
        return fail();
    }

    bool readTrustedKey()
    {
        const QString path = host_.programFolder() + QStringLiteral("System/trustedkey.asc");
        const QString first = ReadFirstLine(path);
        // ReadFirstLine reports trouble through these two words; the notice repeats the word in
        // brackets, which tells a missing file from an empty one.
        if (first == QLatin1String("EOF") || first == QLatin1String("NoFile")) {
            host_.notice(path + QStringLiteral(" file or data is missing! [") + first +
                         QLatin1Char(']'));
            return fail();
        }
        host_.setTrustedKeyId(trustedKeyIdFromFirstLine(first));
        return true;
    }

    bool checkIdentity()
    {
        if (!host_.usersPublicKeys().isEmpty() && !host_.secretSubjectEmpty())
            return true;
        host_.TempDisableBtns(false, true);
        const BoxAnswer answer = host_.ask(wizardOfferText(host_.nymServerDomain()),
                                           QStringLiteral("No"), QStringLiteral("Setup"));
        // "No" and closing the box both count as a refusal, and the buttons disabled above stay
        // so.
        if (answer != BoxAnswer::Second) {
            host_.setStartupFailed();
            return false;
        }
        // The wizard returns nothing; its outcome is read from startupFailed() afterwards.
        host_.NymSetupWizard();
        if (host_.startupFailed()) {
            host_.TempDisableBtns(false, true);
            return false;
        }
        return true;
    }

    bool listKeys()
    {
        host_.showStatus(QStringLiteral("Checking parameters..."));
        pause(2000);
        if (!host_.AcquireGpgKeys()) {
            host_.setStartupFailed();
            return false;
        }
        return true;
    }

    bool checkRequiredValues()
    {
        if (host_.userKeyFound().isEmpty())
            return failWith(kUserKeyNotFoundText);
        // checkIdentity does not look at the name and the subject again after the wizard, so both
        // are tested here.
        if (host_.usersPublicKeys().isEmpty())
            return failWith(kKeyNameMissingText);
        if (host_.secretSubjectEmpty())
            return failWith(kSubjectMissingText);
        // False here means that the server name or the port was unset, as missing files have
        // already ended the run in startTunnel. No box is shown; an empty Stunnel field gets a
        // placeholder text.
        if (!stunnelFilesOk_) {
            if (host_.stunnelParamFile().isEmpty())
                host_.setStunnelParamFile(QStringLiteral("filename missing"));
            return fail();
        }
        if (host_.userDefGpgPaths() && !host_.gpgPathsComplete())
            return failWith(kGpgPathsText);
        return true;
    }

    void connect()
    {
        // An offline start ends here, without retrieving messages or moving the focus.
        if (host_.offlineStart()) {
            host_.showStatus(QStringLiteral("No connection - bypassed!"));
            host_.clearGridSelection();
            return;
        }
        host_.IdNNTP1StartRetrieveRtn();
        host_.focusNextControl();
        host_.TempDisableBtns(false, false);
        host_.clearGridSelection();
    }

    FirstActivationHost& host_;
    bool stunnelFilesOk_ = false;
};

} // namespace

void FormActivate(FirstActivationHost& host)
{
    if (!host.activatedOnce()) {
        FirstRun(host).run();
        return;
    }
    // A running operation keeps the buttons as it set them; enabling them here would let the user
    // start another one in the middle.
    if (host.busy())
        return;
    host.TempDisableBtns(false, false);
    host.clearGridSelection();
}

} // namespace vl
