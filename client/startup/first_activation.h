#pragma once

#include "news/stunnel_tunnel.h"

#include <QString>

namespace vl {

// True when the path is not empty and holds only the portable file-name characters (letters,
// digits, ".", "_", "-") and "/": the child programs are given paths below it.
bool ValidPathChars(const QString& path);

// The first line of the file without its line end (CR, LF or CR LF); "NoFile" when the file does
// not exist or cannot be read, "EOF" when it is empty.
QString ReadFirstLine(const QString& fileName);

// The nym server's key id in the trusted key file's first line: its characters 9 to 16.
QString trustedKeyIdFromFirstLine(const QString& firstLine);

enum class BoxAnswer
{
    First,
    Second,
    Closed, // closed without a button (Escape, the window manager)
};

// What the first activation needs from the main window and the operations it calls.
class FirstActivationHost
{
public:
    virtual ~FirstActivationHost() = default;

    // -- state
    virtual bool activatedOnce() const = 0;
    virtual void setActivatedOnce() = 0;
    virtual bool busy() const = 0; // an operation is running
    virtual bool startupFailed() const = 0;
    virtual void setStartupFailed() = 0;
    virtual bool offlineStart() const = 0;
    virtual int stunnelDelayMs() const = 0;
    virtual QString programFolder() const = 0;

    // -- Params fields and settings
    virtual QString serverName() const = 0;
    virtual int port() const = 0;
    virtual bool useStunnel() const = 0;
    virtual QString stunnelExePath() const = 0;
    virtual QString stunnelConfPath() const = 0;
    virtual QString stunnelParamFile() const = 0;
    virtual void setStunnelParamFile(const QString& text) = 0;
    virtual QString usersPublicKeys() const = 0;
    virtual bool secretSubjectEmpty() const = 0;
    virtual QString userKeyFound() const = 0;
    virtual bool userDefGpgPaths() const = 0;
    virtual bool gpgPathsComplete() const = 0; // gnupgpath, pubkeyringpath, seckeyringpath set
    virtual bool sessionPassphraseOn() const = 0;
    virtual bool throwKeyIdOn() const = 0;
    virtual QString nymServerDomain() const = 0;
    virtual void setTrustedKeyId(const QString& id) = 0;

    // -- the window
    virtual void FixMixCfgSendmail() = 0;     // Mixmaster pointed at this folder's mail sender
    virtual void restoreWindowPosition() = 0; // "Form1_Left", "Form1_Top", 10 when absent
    virtual void showStatus(const QString& text) = 0; // red, progress bar hidden, repainted
    virtual void hideStatus() = 0;
    virtual void TempDisableBtns(bool keepPanel, bool disable) = 0;
    virtual void clearGridSelection() = 0;
    virtual void focusNextControl() = 0; // the Tab key press after connecting

    // -- boxes
    virtual void notice(const QString& text, const QString& first = QStringLiteral("OK"),
                        const QString& second = QStringLiteral("Cancel")) = 0;
    virtual BoxAnswer ask(const QString& text, const QString& first, const QString& second) = 0;
    // The non-modal box with one button; returns when it is answered.
    virtual void noteNonModal(const QString& text) = 0;
    virtual void endProgramNow() = 0; // exit code 0, no close handling, nothing saved

    // -- the steps of other operations
    virtual StunnelStart startStunnel() = 0;
    virtual void NymSetupWizard() = 0;
    virtual bool AcquireGpgKeys() = 0;
    // Key menus, Tab order, Params lock, hints; false when the address file could not be read
    // (the reason was shown, the start-up has failed and goes no further).
    virtual bool buildMenusAndControls() = 0;
    virtual void selectSingleKeyName() = 0; // a key-name list of one name shows it
    virtual void AskSessionPassphrase() = 0;
    virtual void showKeyIdWarningStrip() = 0; // "WARNING: ThrowKeyID not checked!"
    virtual void IdNNTP1StartRetrieveRtn() = 0;
};

// The main window's activation: the first run completes the start-up, every later one brings
// the buttons back (unless the start-up failed or an operation runs) and clears the grid's
// selection.
void FormActivate(FirstActivationHost& host);

inline constexpr char kBadFolderText[] =
    "Due to peculiarities in the encryption program (gpg) that is used by this program, no blanks "
    "or special characters should be in the file path to this program.  Please move the program "
    "files to another folder.  Closing!";
inline constexpr char kStunnelFilesMissingText[] =
    "'Stunnel' files not found in the Stunnel folder.  See if the Stunnel/stunnel exist.";
inline constexpr char kStunnelEndedText[] =
    "'Stunnel' stopped right after it was started.  Check the Stunnel configuration file named in "
    "Params (and that its port is free).";
inline constexpr char kStunnelNotStartedText[] =
    "'Stunnel' could not be started.  See if the Stunnel/stunnel exist.";
inline constexpr char kUserKeyNotFoundText[] =
    "'Your hsub pgp key' located in Params was not found or incorrect.  Click on the Params "
    "button, fill in required parameter, and restart the program (see Help file).";
inline constexpr char kKeyNameMissingText[] =
    "The 'Your hSub pgp key name' located in Params has yet to be entered or is not correct.  "
    "Click on the Params button, fill in or correct the required parameter, and restart the "
    "program (see Help file).";
inline constexpr char kSubjectMissingText[] =
    "Your 'Secret subject (hSub)' located in Params was not found.  Click on the Params button, "
    "fill in required parameter, and restart the program (see Help file).";
inline constexpr char kGpgPathsText[] =
    "'Use user definded GnuPG paths' is checked in Params but gnupgpath, pubkeyringpath, and/or "
    "seckeyringpath paths were invalid or not found.  Check that these paths are correct in the "
    "param.txt file.";

QString wizardOfferText(const QString& nymServerDomain);

} // namespace vl
