/*
 * Moves the main window's values between memory and two places: plain settings go to an ini file,
 * the two secrets to a CredentialStore. Tables pair each key with a PersistedValues member, and
 * restore() and save() walk the same tables, so one new row serves both directions. restore()
 * belongs before save() on the same object, because it notes in unreadSecrets_ which entries
 * save() must not delete. A failure becomes a text in StorageStatus and does not stop the values
 * after it.
 */
#include "startup/persisted_settings.h"

#include "credential_store.h"
#include "ini_file.h"
#include "secure_memory.h"

#include <QFileInfo>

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
// One row per secret. The two function pointers give its entry names: storeName depends on the
// folder, fixedStoreName does not. The member what is the wording used for this secret in error
// texts.
struct SecretKey
{
    const char* legacyIniKey; // where an earlier vesperline.ini kept it in the clear
    QString PersistedValues::*field;
    QString (*storeName)(const QString& programFolder);
    QString (*fixedStoreName)(); // where an earlier version kept it for every folder alike
    const char* what;
};

// These strings are the file format: renaming one makes restore() miss the value in existing
// files, and the member then keeps its default.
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
     &SettingsStorage::fixedLoginSecretName, "news-server login"},
    {"StaticSubjectEB_Text", &PersistedValues::StaticSubjectEB, &SettingsStorage::subjectSecretName,
     &SettingsStorage::fixedSubjectSecretName, "secret subject"},
};

// The position keys stand outside intKeys because their members are optional: an unset position is
// not written, while a plain int always is. restore() also takes the left key as the sign of an
// earlier close.
const char* const leftKey = "Form1_Left";
const char* const topKey = "Form1_Top";

QString key(const char* k)
{
    return QString::fromLatin1(k);
}

// Blanks around the number are allowed, anything else is not: " 12 " gives 12, while "12px", an
// empty text or a number too large for int gives nullopt. The caller chooses what that means: the
// position stays unset, the other integers become 0.
std::optional<int> toInt(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Accepts more spellings than save() writes, which are "True" and "False". Any text other than
// true, 1 or -1, an empty one included, counts as false.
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
    // The usual section goes to the front exactly once, so it wins when several sections hold
    // known keys, and it is tried even if the file lacks it. With sections "Other" and "Form1" the
    // order tried is "Form1", "Other".
    candidates.removeAll(preferred);
    candidates.prepend(preferred);
    QStringList known{key(leftKey), key(topKey)};
    for (const auto& k : intKeys)
        known << key(k.key);
    for (const auto& k : textKeys)
        known << key(k.key);
    for (const auto& k : boolKeys)
        known << key(k.key);
    // The legacy secret keys count too, so that a section holding nothing else known is still
    // found and its secrets are moved.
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

QString noStore()
{
    return QStringLiteral("no protected credential storage is available.");
}

// The folder as the entry names hold it: canonical, so that one folder reached by two paths is
// one folder, without a trailing "/".
QString canonicalFolder(const QString& folder)
{
    const QFileInfo info(folder);
    // The canonical path is empty when the folder does not exist; the absolute path then stands
    // in, with links left unresolved.
    QString path = info.canonicalFilePath();
    if (path.isEmpty())
        path = info.absoluteFilePath();
    // The size check keeps the root folder as "/" instead of cutting it down to an empty path.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// For example "news-server-login:/home/u/nym". The path is part of the name, so a moved folder
// looks for a different entry, and a change to this format would leave existing entries unfound.
// The ":" keeps these names apart from the fixed ones, which have none.
QString entryName(const char* base, const QString& programFolder)
{
    return QLatin1String(base) + QLatin1Char(':') + canonicalFolder(programFolder);
}

// What could not be done with the secrets, grouped by what failed and why, so that a keyring
// that cannot be reached gives one line for both secrets.
class SecretProblems
{
public:
    enum Kind
    {
        NotRead,
        NotKept
    };

    // Problems merge only when both kind and reason match. Two secrets failing with the same
    // reason share one line; a different reason starts a new one.
    void add(Kind kind, const char* what, const QString& reason)
    {
        for (Problem& p : problems_) {
            if (p.kind == kind && p.reason == reason) {
                p.what << QLatin1String(what);
                return;
            }
        }
        problems_.append({kind, reason, {QLatin1String(what)}});
    }

    QStringList texts() const
    {
        QStringList texts;
        for (const Problem& p : problems_) {
            const bool one = p.what.size() == 1;
            const QString verb =
                p.kind == NotRead
                    ? QStringLiteral("could not be read")
                    : (one ? QStringLiteral("was") : QStringLiteral("were")) +
                          QStringLiteral(" not kept in the protected credential storage");
            // All three texts go into one arg() call, which replaces them in a single pass, so a
            // "%1" inside a reason stays as it is. With both secrets unread for want of a store,
            // the line is "The news-server login and the secret subject could not be read: no
            // protected credential storage is available."
            texts << QStringLiteral("The %1 %2: %3")
                         .arg(p.what.join(QStringLiteral(" and the ")), verb, p.reason);
        }
        return texts;
    }

private:
    struct Problem
    {
        Kind kind;
        QString reason;
        QStringList what;
    };
    QList<Problem> problems_;
};

// An entry that an earlier version kept under a fixed name for every folder: taken over by this
// folder's own entry, once.
CredentialResult takeOverFixedEntry(CredentialStore& store, const QString& fixedName,
                                    const QString& entry, const char* what,
                                    SecretProblems& problems)
{
    CredentialResult old = store.read(fixedName);
    if (!old.ok || !old.found)
        return old;
    // The fixed entry goes, so that no other folder ever takes it as its own.
    const CredentialResult moved = store.write(entry, old.secret);
    if (moved.ok)
        store.remove(fixedName);
    else
        problems.add(SecretProblems::NotKept, what, moved.error);
    return old;
}

QString copyOf(const QString& secret)
{
    return QString(secret.constData(), secret.size()); // unshared, so a wipe reaches every copy
}

} // namespace

// Runs for every copy of the record, so a temporary copy wipes its own two secret fields when it
// goes.
PersistedValues::~PersistedValues()
{
    wipe(RetrieveUserPass);
    wipe(StaticSubjectEB);
}

// programFolder_ is computed from the member iniPath_, since the parameter has been moved from by
// then; this relies on iniPath_ being declared first. The store is not owned, may be null and must
// outlive this object.
SettingsStorage::SettingsStorage(QString iniPath, CredentialStore* store)
    : iniPath_(std::move(iniPath)), store_(store),
      programFolder_(QFileInfo(iniPath_).absolutePath())
{
}

QString SettingsStorage::loginSecretName(const QString& programFolder)
{
    return entryName("news-server-login", programFolder);
}
QString SettingsStorage::subjectSecretName(const QString& programFolder)
{
    return entryName("secret-subject", programFolder);
}
QString SettingsStorage::fixedLoginSecretName()
{
    return QStringLiteral("news-server-login");
}
QString SettingsStorage::fixedSubjectSecretName()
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

    // The window position is written at every close: a file that holds it was saved by a run
    // in this folder, which an earlier version's fixed-name entries may then belong to.
    const bool closedBefore = ini.contains(section, key(leftKey));
    // Set only when a legacy key leaves the file, so a restore with nothing to move does not
    // rewrite it.
    bool iniChanged = false;
    unreadSecrets_.clear();
    SecretProblems problems;
    for (const auto& k : secretKeys) {
        QString& field = values.*k.field;
        // The field is emptied first, so a secret left from before the call does not survive a
        // failed read.
        wipe(field);
        const QString entry = k.storeName(programFolder_);
        if (ini.contains(section, key(k.legacyIniKey))) {
            QString legacy = ini.value(section, key(k.legacyIniKey));
            if (legacy.isEmpty()) {
                // Nothing to move; the empty key only goes.
                ini.remove(section, key(k.legacyIniKey));
                iniChanged = true;
            } else {
                // The field is filled before the storage is tried, so the secret can be used in
                // this run even when it cannot be kept. The key then stays in the file, and the
                // next restore tries again.
                field = copyOf(legacy);
                const CredentialResult written =
                    store_ ? store_->write(entry, field) : CredentialResult{};
                if (written.ok) {
                    ini.remove(section, key(k.legacyIniKey));
                    iniChanged = true;
                } else {
                    problems.add(SecretProblems::NotKept, k.what,
                                 store_ ? written.error : noStore());
                }
                wipe(legacy);
                // The storage is not read in this case: a secret still in the file takes
                // precedence over an entry already stored for this folder.
                continue;
            }
        }
        if (!store_) {
            problems.add(SecretProblems::NotRead, k.what, noStore());
            continue;
        }
        // The folder's own entry comes first. The fixed one is tried only when this read succeeded
        // and found nothing; a failed read does not show that the entry is missing.
        CredentialResult read = store_->read(entry);
        if (read.ok && !read.found && closedBefore)
            read = takeOverFixedEntry(*store_, k.fixedStoreName(), entry, k.what, problems);
        if (read.ok) {
            field = copyOf(read.secret);
        } else {
            // The folder's own entry name is noted even if it was the fixed entry that failed,
            // because save() looks it up under this name. Without a store nothing is noted, since
            // save() then has nothing it could remove.
            unreadSecrets_ << entry;
            problems.add(SecretProblems::NotRead, k.what, read.error);
        }
    }
    status.errors << problems.texts();

    // The text names the file, the reason, and that the file was left as it was.
    if (iniChanged && !ini.save(iniPath_))
        status.errors << ini.errorString();
    return status;
}

StorageStatus SettingsStorage::save(const PersistedValues& values)
{
    StorageStatus status;
    IniFile ini;
    // The file is read again rather than kept from restore(), so lines outside the tables are
    // carried over as they are now.
    ini.load(iniPath_);
    const QString section = findSection(ini);

    // An unset position leaves the file's own line alone, and a file without one does not gain the
    // sign of an earlier close.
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

    SecretProblems problems;
    for (const auto& k : secretKeys) {
        const QString& secret = values.*k.field;
        const QString entry = k.storeName(programFolder_);
        // Removing it would lose a secret that only could not be read at start.
        if (secret.isEmpty() && unreadSecrets_.contains(entry))
            continue;
        if (!store_) {
            if (!secret.isEmpty())
                problems.add(SecretProblems::NotKept, k.what, noStore());
            continue;
        }
        // An emptied field deletes the entry, so a secret the user cleared does not come back at
        // the next start.
        const CredentialResult result =
            secret.isEmpty() ? store_->remove(entry) : store_->write(entry, secret);
        if (result.ok) {
            ini.remove(section, key(k.legacyIniKey)); // the storage holds it now
            // The entry's content is now known, so emptying the field later in this run removes it
            // normally.
            unreadSecrets_.removeAll(entry);
        } else {
            problems.add(SecretProblems::NotKept, k.what, result.error);
        }
    }
    status.errors << problems.texts();

    // The file is written after the storage has been dealt with. If this fails, a legacy secret is
    // still in the old file as well as in the storage, not lost from both.
    if (!ini.save(iniPath_))
        status.errors << ini.errorString();
    return status;
}

} // namespace vl
