#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <bitset>
#include <cstdint>
#include <memory>

namespace vl {

// The switches and paths read from param.txt at start-up. Switches are only ever turned on.
struct ParamSettings
{
    bool LogFileOn = false;
    bool CenterMouseOn = false;
    bool SaveSentOn = false;
    bool SaveReceivedOn = false;
    bool TestSwitchOn = false;
    bool PostVerifyOn = false;
    bool MailVerifyOn = false;
    QString ExternalExePath;
    std::int32_t StunnelDelayMs = 3000;
    QString RemoveKeyNames;
    QString GpgExePath;
    QString PubKeyringPath;
    QString SecKeyringPath;
    // The nym server: the mail domain of nym addresses and the address that takes the set-up's
    // configuration message ("nymserverdomain=", "nymconfigaddress=").
    QString NymServerDomain = QStringLiteral("lorvik.example");
    QString NymConfigAddress = QStringLiteral("config@lorvik.example");
};

// The GnuPG option arguments and key identities. The option lists are handed to gpg as
// separate arguments, never joined into a command line.
struct GpgOptions
{
    QStringList GpgHomeDirOpt;  // "--homedir" and the folder, or empty
    QStringList GpgKeyringOpts; // built by the GnuPG locator, or empty
    QString ThrowKeyIdsOpt;     // "--throw-keyids" or "--no-throw-keyids"
    QString LocalUserKey;
    QString UserKeyFound;
    QString UserKeyFingerprint; // the user's key, as gpg's "--local-user" is given it
    QString TrustedKeyId;
};

// The run-time flags and values of the client. The two passphrases are wiped when the state is
// dropped.
struct ClientState
{
    ClientState() = default;
    ClientState(const ClientState&) = delete;
    ClientState& operator=(const ClientState&) = delete;
    ~ClientState();

    // Wipes and empties both passphrases.
    void wipeSecrets();

    bool StartupFailed = false;
    bool OfflineStart = false;
    bool ActivatedOnce = false;
    bool ParamsChanged = false;
    bool MouseOffsetOnce = false;
    bool CancelRequested = false;
    bool TrialDecryptOK = false;
    QString SessionPassphrase;
    QString DecryptPassphrase;
    QString EncryptRecipient;
    QString HSubIV;
    QString UndoText;
    std::int32_t QuoteStartLine = -1;
    std::bitset<256> CurrentRowSet;
    std::bitset<256> UnreadRowSet;
    QString StunnelExePath;
    QString StunnelConfPath;
    bool StunnelFilesOK = false;
    std::unique_ptr<QProcess> StunnelProcess;
    QString InvalidEmailChar;
};

} // namespace vl
