#include "startup/persisted_settings.h"

#include "credential_store.h"
#include "ini_file.h"
#include "secure_memory.h"

namespace vl {
namespace {

struct IntKey
{
    const char* key;
    int PersistedValues::*field;
};
struct TextKey
{
    const char* key;
    QString PersistedValues::*field;
};
struct BoolKey
{
    const char* key;
    bool PersistedValues::*field;
};
struct SecretKey
{
    const char* legacyIniKey; // where an earlier vesperline.ini kept it in the clear
    QString PersistedValues::*field;
    QString (*storeName)();
    const char* what;
};

const IntKey intKeys[] = {
    {"MaxMsgDL_Value", &PersistedValues::MaxMsgDL},
    {"MaxMsgLen_Value", &PersistedValues::MaxMsgLen},
    {"RPort_Value", &PersistedValues::RPort},
};
const TextKey textKeys[] = {
    {"NewsGroupNm_Text", &PersistedValues::NewsGroupNm},
    {"RetrieveServerNm_Text", &PersistedValues::RetrieveServerNm},
    {"StunnelParamFile_Text", &PersistedValues::StunnelParamFile},
    {"UsersPublicKeys_Text", &PersistedValues::UsersPublicKeys},
    {"SaveHighWaterMark_Text", &PersistedValues::SaveHighWaterMark},
    {"PublicKeysComboBox_Text", &PersistedValues::PublicKeysComboBox},
    {"PublicKeysSigComboBox_Text", &PersistedValues::PublicKeysSigComboBox},
};
const BoolKey boolKeys[] = {
    {"RetrieveUserPassCB_Checked", &PersistedValues::RetrieveUserPassCB},
    {"ResetWMchk_Checked", &PersistedValues::ResetWMchk},
    {"UserDefGpgPaths_Checked", &PersistedValues::UserDefGpgPaths},
    {"UseRetrieveStunnelCB_Checked", &PersistedValues::UseRetrieveStunnelCB},
    {"DisableMsgCheck_Checked", &PersistedValues::DisableMsgCheck},
    {"AlwaysClearSignMessages1_Checked", &PersistedValues::AlwaysClearSignMessages1},
    {"EncryptWarning1_Checked", &PersistedValues::EncryptWarning1},
    {"KeepPasswordSession1_Checked", &PersistedValues::KeepPasswordSession1},
    {"RemoveHeaders1_Checked", &PersistedValues::RemoveHeaders1},
    {"ShowHints1_Checked", &PersistedValues::ShowHints1},
    {"ShowHints2_Checked", &PersistedValues::ShowHints2},
    {"Sign3_Checked", &PersistedValues::Sign3},
    {"ThrowKeyID1_Checked", &PersistedValues::ThrowKeyID1},
};
const SecretKey secretKeys[] = {
    {"RetrieveUserPass_Text", &PersistedValues::RetrieveUserPass, &SettingsStorage::loginSecretName,
     "news-server login"},
    {"StaticSubjectEB_Text", &PersistedValues::StaticSubjectEB, &SettingsStorage::subjectSecretName,
     "secret subject"},
};

const char* const leftKey = "Form1_Left";
const char* const topKey = "Form1_Top";

QString key(const char* k)
{
    return QString::fromLatin1(k);
}

std::optional<int> toInt(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

bool toBool(const QString& text)
{
    const QString t = text.trimmed();
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1") ||
           t == QLatin1String("-1");
}

// The section holding the values. A file written by the earlier form may have used another
// section name: the first section that holds one of the keys is taken.
QString findSection(const IniFile& ini)
{
    const QString preferred = SettingsStorage::sectionName();
    QStringList candidates = ini.sections();
    candidates.removeAll(preferred);
    candidates.prepend(preferred);
    QStringList known{key(leftKey), key(topKey)};
    for (const auto& k : intKeys)
        known << key(k.key);
    for (const auto& k : textKeys)
        known << key(k.key);
    for (const auto& k : boolKeys)
        known << key(k.key);
    for (const auto& k : secretKeys)
        known << key(k.legacyIniKey);
    for (const QString& section : candidates) {
        for (const QString& k : known) {
            if (ini.contains(section, k))
                return section;
        }
    }
    return preferred;
}

QString notKept(const char* what, const QString& reason)
{
    return QStringLiteral("The %1 was not kept in the protected credential storage: %2")
        .arg(QLatin1String(what), reason);
}

QString noStore()
{
    return QStringLiteral("no protected credential storage is available.");
}

} // namespace

PersistedValues::~PersistedValues()
{
    wipe(RetrieveUserPass);
    wipe(StaticSubjectEB);
}

SettingsStorage::SettingsStorage(QString iniPath, CredentialStore* store)
    : iniPath_(std::move(iniPath)), store_(store)
{
}

QString SettingsStorage::loginSecretName()
{
    return QStringLiteral("news-server-login");
}
QString SettingsStorage::subjectSecretName()
{
    return QStringLiteral("secret-subject");
}
QString SettingsStorage::sectionName()
{
    return QStringLiteral("Form1");
}

StorageStatus SettingsStorage::restore(PersistedValues& values)
{
    StorageStatus status;
    IniFile ini;
    ini.load(iniPath_);
    const QString section = findSection(ini);

    if (ini.contains(section, key(leftKey)))
        values.Form1_Left = toInt(ini.value(section, key(leftKey)));
    if (ini.contains(section, key(topKey)))
        values.Form1_Top = toInt(ini.value(section, key(topKey)));
    for (const auto& k : intKeys) {
        if (ini.contains(section, key(k.key)))
            values.*k.field = toInt(ini.value(section, key(k.key))).value_or(0);
    }
    for (const auto& k : textKeys) {
        if (ini.contains(section, key(k.key)))
            values.*k.field = ini.value(section, key(k.key));
    }
    for (const auto& k : boolKeys) {
        if (ini.contains(section, key(k.key)))
            values.*k.field = toBool(ini.value(section, key(k.key)));
    }

    bool iniChanged = false;
    unreadSecrets_.clear();
    for (const auto& k : secretKeys) {
        QString& field = values.*k.field;
        wipe(field);
        if (ini.contains(section, key(k.legacyIniKey))) {
            QString legacy = ini.value(section, key(k.legacyIniKey));
            if (legacy.isEmpty()) {
                // Nothing to move; the empty key only goes.
                ini.remove(section, key(k.legacyIniKey));
                iniChanged = true;
            } else {
                field = QString(legacy.constData(), legacy.size());
                const CredentialResult written =
                    store_ ? store_->write(k.storeName(), field) : CredentialResult{};
                if (written.ok) {
                    ini.remove(section, key(k.legacyIniKey));
                    iniChanged = true;
                } else {
                    status.errors << notKept(k.what, store_ ? written.error : noStore());
                }
                wipe(legacy);
                continue;
            }
        }
        if (!store_) {
            status.errors << QStringLiteral("The %1 could not be read: %2")
                                 .arg(QLatin1String(k.what), noStore());
            continue;
        }
        CredentialResult read = store_->read(k.storeName());
        if (read.ok) {
            field = QString(read.secret.constData(), read.secret.size());
        } else {
            unreadSecrets_ << k.storeName();
            status.errors << QStringLiteral("The %1 could not be read: %2")
                                 .arg(QLatin1String(k.what), read.error);
        }
    }

    if (iniChanged && !ini.save(iniPath_))
        status.errors
            << QStringLiteral("vesperline.ini could not be written: %1").arg(ini.errorString());
    return status;
}

StorageStatus SettingsStorage::save(const PersistedValues& values)
{
    StorageStatus status;
    IniFile ini;
    ini.load(iniPath_);
    const QString section = findSection(ini);

    if (values.Form1_Left)
        ini.setValue(section, key(leftKey), QString::number(*values.Form1_Left));
    if (values.Form1_Top)
        ini.setValue(section, key(topKey), QString::number(*values.Form1_Top));
    for (const auto& k : intKeys)
        ini.setValue(section, key(k.key), QString::number(values.*k.field));
    for (const auto& k : textKeys)
        ini.setValue(section, key(k.key), values.*k.field);
    for (const auto& k : boolKeys)
        ini.setValue(section, key(k.key),
                     values.*k.field ? QStringLiteral("True") : QStringLiteral("False"));

    for (const auto& k : secretKeys) {
        const QString& secret = values.*k.field;
        // Removing it would lose a secret that only could not be read at start.
        if (secret.isEmpty() && unreadSecrets_.contains(k.storeName()))
            continue;
        if (!store_) {
            if (!secret.isEmpty())
                status.errors << notKept(k.what, noStore());
            continue;
        }
        const CredentialResult result =
            secret.isEmpty() ? store_->remove(k.storeName()) : store_->write(k.storeName(), secret);
        if (result.ok) {
            ini.remove(section, key(k.legacyIniKey)); // the storage holds it now
            unreadSecrets_.removeAll(k.storeName());
        } else {
            status.errors << notKept(k.what, result.error);
        }
    }

    if (!ini.save(iniPath_))
        status.errors
            << QStringLiteral("vesperline.ini could not be written: %1").arg(ini.errorString());
    return status;
}

} // namespace vl
