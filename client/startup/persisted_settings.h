#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vl {

class CredentialStore;

// The values of the main window that persist from run to run. Everything but the two secrets is
// kept in vesperline.ini, one key per value named after the component and its property
// ("Form1_Left", "MaxMsgDL_Value", ...); the secrets live in the protected credential storage.
struct PersistedValues
{
    PersistedValues() = default;
    PersistedValues(const PersistedValues&) = default;
    PersistedValues& operator=(const PersistedValues&) = default;
    ~PersistedValues();

    std::optional<int> Form1_Left;
    std::optional<int> Form1_Top;

    int MaxMsgDL = 0;
    int MaxMsgLen = 0;
    int RPort = 0;
    QString NewsGroupNm;
    QString RetrieveServerNm;
    QString StunnelParamFile;
    QString UsersPublicKeys;
    bool RetrieveUserPassCB = false;
    bool ResetWMchk = false;
    bool UserDefGpgPaths = false;
    bool UseRetrieveStunnelCB = false;
    bool DisableMsgCheck = false;

    QString SaveHighWaterMark;

    bool AlwaysClearSignMessages1 = false;
    bool EncryptWarning1 = false;
    bool KeepPasswordSession1 = false;
    bool RemoveHeaders1 = false;
    bool ShowHints1 = false;
    bool ShowHints2 = false;
    bool Sign3 = false;
    bool ThrowKeyID1 = false;

    QString PublicKeysComboBox = QStringLiteral("Public Keys");
    QString PublicKeysSigComboBox = QStringLiteral("Public Key Sigs");

    // Secrets: never written to vesperline.ini; wiped when the record is dropped.
    QString RetrieveUserPass; // news-server user name and password, joined by ":"
    QString StaticSubjectEB;  // the secret subject
};

// What a restore or a save could not do, in texts for the user. A secret that could not be
// kept is named here; it is never written anywhere else instead.
struct StorageStatus
{
    QStringList errors;
    bool ok() const { return errors.isEmpty(); }
};

// vesperline.ini and the credential storage together. A missing store (no Secret Service on
// this desktop) leaves the secrets empty at restore and reports them as not kept at save.
class SettingsStorage
{
public:
    SettingsStorage(QString iniPath, CredentialStore* store);

    // Reads every value; a value the file does not hold keeps its default. Secrets that an older
    // vesperline.ini still holds in the clear are moved into the credential storage, and taken
    // out of the file only once the storage has confirmed it holds them.
    StorageStatus restore(PersistedValues& values);

    // Writes the values to vesperline.ini (keeping whatever else the file holds) and the two
    // secrets to the credential storage; an emptied secret is removed from the storage. A secret
    // that the last restore could not read started empty, so its empty field says nothing: the
    // storage keeps what it holds.
    StorageStatus save(const PersistedValues& values);

    // The names of the two secrets in the credential storage: the program folder's canonical
    // path is part of each, so two program folders (two nyms) never share a secret.
    static QString loginSecretName(const QString& programFolder);
    static QString subjectSecretName(const QString& programFolder);
    // The names an earlier version kept them under, one for every folder. The first restore in a
    // folder that has been closed before (its vesperline.ini holds the window position) and has
    // no entry of its own takes such an entry over and removes it.
    static QString fixedLoginSecretName();
    static QString fixedSubjectSecretName();
    // The section that holds the values in a new vesperline.ini.
    static QString sectionName();

private:
    QString iniPath_;
    CredentialStore* store_;
    QString programFolder_;     // the folder of vesperline.ini
    QStringList unreadSecrets_; // storage names the last restore could not read
};

} // namespace vl
