/*
 * Checks how SettingsStorage divides the saved form values between an INI file and a credential
 * store, and brings them back together on restore. Ordinary values go to the file, while the
 * news-server login and the secret subject belong in the store. The tests run save and restore in
 * different orders, with a working, a failing or an absent store, and then look at the raw file
 * bytes and the store. Several keep one SettingsStorage for the whole sequence, because what it
 * learned in an earlier call decides what a later save may remove.
 */
#include "credential_store.h"
#include "ini_file.h"
#include "startup/persisted_settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vl {
namespace {

// Gives each test an empty folder and an empty store. The tests pass the address of the store to a
// SettingsStorage, which is a local or a temporary and so is gone before the store is.
class PersistedSettings : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Names the file without creating it, so a test that neither saves nor calls writeIni starts
    // with no INI file at all.
    QString iniPath() const { return dir.filePath(QStringLiteral("vesperline.ini")); }
    QByteArray iniBytes() const
    {
        // Opened without text mode, so \r\n arrives unchanged on every platform. A file that
        // cannot be opened gives empty bytes.
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeIni(const QByteArray& bytes) const
    {
        QFile f(iniPath());
        // ASSERT macros return from the function they stand in, which therefore has to be void. A
        // failure here ends this helper, not the test that called it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir dir;
    MemoryCredentialStore store;
};

// Fills the values with data that differs from the defaults, such as 500 where MaxMsgDL starts at
// 0, so that a value lost on the way shows up. A negative Form1_Top and a text holding both a
// comma and "=" check that neither upsets the reading of the file. A new persisted value should be
// added here and in expectSameValues, or the round trip will not cover it.
PersistedValues everyValueSet()
{
    PersistedValues v;
    v.Form1_Left = 123;
    v.Form1_Top = -7;
    v.MaxMsgDL = 500;
    v.MaxMsgLen = 2000;
    v.RPort = 11119;
    v.NewsGroupNm = QStringLiteral("alt.anonymous.messages");
    v.RetrieveServerNm = QStringLiteral("127.0.0.1");
    v.StunnelParamFile = QStringLiteral("rec-nntps.cfg");
    v.UsersPublicKeys = QStringLiteral("my nym, with a comma = and equals");
    v.RetrieveUserPassCB = v.ResetWMchk = v.UserDefGpgPaths = v.UseRetrieveStunnelCB =
        v.DisableMsgCheck = true;
    v.SaveHighWaterMark = QStringLiteral("12345");
    v.AlwaysClearSignMessages1 = v.EncryptWarning1 = v.KeepPasswordSession1 = v.RemoveHeaders1 =
        v.ShowHints1 = v.ShowHints2 = v.Sign3 = v.ThrowKeyID1 = true;
    v.PublicKeysComboBox = QStringLiteral("Alice");
    v.PublicKeysSigComboBox = QStringLiteral("1234ABCD");
    // This and the subject below are the two secrets, with texts distinctive enough to be searched
    // for in the file.
    v.RetrieveUserPass = QStringLiteral("reader:s3cret-pass");
    v.StaticSubjectEB = QStringLiteral("my-secret-subject");
    return v;
}

// Compares member by member with EXPECT, so one run reports all values that differ, each under its
// own name.
void expectSameValues(const PersistedValues& a, const PersistedValues& b)
{
    EXPECT_EQ(a.Form1_Left, b.Form1_Left);
    EXPECT_EQ(a.Form1_Top, b.Form1_Top);
    EXPECT_EQ(a.MaxMsgDL, b.MaxMsgDL);
    EXPECT_EQ(a.MaxMsgLen, b.MaxMsgLen);
    EXPECT_EQ(a.RPort, b.RPort);
    EXPECT_EQ(a.NewsGroupNm, b.NewsGroupNm);
    EXPECT_EQ(a.RetrieveServerNm, b.RetrieveServerNm);
    EXPECT_EQ(a.StunnelParamFile, b.StunnelParamFile);
    EXPECT_EQ(a.UsersPublicKeys, b.UsersPublicKeys);
    EXPECT_EQ(a.RetrieveUserPassCB, b.RetrieveUserPassCB);
    EXPECT_EQ(a.ResetWMchk, b.ResetWMchk);
    EXPECT_EQ(a.UserDefGpgPaths, b.UserDefGpgPaths);
    EXPECT_EQ(a.UseRetrieveStunnelCB, b.UseRetrieveStunnelCB);
    EXPECT_EQ(a.DisableMsgCheck, b.DisableMsgCheck);
    EXPECT_EQ(a.SaveHighWaterMark, b.SaveHighWaterMark);
    EXPECT_EQ(a.AlwaysClearSignMessages1, b.AlwaysClearSignMessages1);
    EXPECT_EQ(a.EncryptWarning1, b.EncryptWarning1);
    EXPECT_EQ(a.KeepPasswordSession1, b.KeepPasswordSession1);
    EXPECT_EQ(a.RemoveHeaders1, b.RemoveHeaders1);
    EXPECT_EQ(a.ShowHints1, b.ShowHints1);
    EXPECT_EQ(a.ShowHints2, b.ShowHints2);
    EXPECT_EQ(a.Sign3, b.Sign3);
    EXPECT_EQ(a.ThrowKeyID1, b.ThrowKeyID1);
    EXPECT_EQ(a.PublicKeysComboBox, b.PublicKeysComboBox);
    EXPECT_EQ(a.PublicKeysSigComboBox, b.PublicKeysSigComboBox);
    EXPECT_EQ(a.RetrieveUserPass, b.RetrieveUserPass);
    EXPECT_EQ(a.StaticSubjectEB, b.StaticSubjectEB);
}

TEST_F(PersistedSettings, RoundTripKeepsEveryValueAndNoSecretInTheFile)
{
    const PersistedValues saved = everyValueSet();
    SettingsStorage storage(iniPath(), &store);
    EXPECT_TRUE(storage.save(saved).ok());

    // A fresh object, so whatever matches afterwards must have come from the file or the store.
    PersistedValues restored;
    EXPECT_TRUE(storage.restore(restored).ok());
    expectSameValues(restored, saved);

    const QByteArray bytes = iniBytes();
    // Fixes the format on disk: the section name, \r\n line ends and booleans written as True.
    EXPECT_TRUE(bytes.contains("[Form1]\r\n")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("Form1_Left=123\r\n"));
    EXPECT_TRUE(bytes.contains("SaveHighWaterMark_Text=12345\r\n"));
    EXPECT_TRUE(bytes.contains("ThrowKeyID1_Checked=True\r\n"));
    EXPECT_FALSE(bytes.contains("s3cret")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("my-secret-subject"));
    // The keys of the two secrets must be missing as well, not just their values, since a key with
    // an empty value would still be an entry for a later restore to find.
    EXPECT_FALSE(bytes.contains("RetrieveUserPass_Text"));
    EXPECT_FALSE(bytes.contains("StaticSubjectEB_Text"));
}

TEST_F(PersistedSettings, NothingStoredGivesTheDefaults)
{
    PersistedValues values;
    // Having neither a file nor stored secrets is a normal first start and not an error, so the
    // status is ok.
    EXPECT_TRUE(SettingsStorage(iniPath(), &store).restore(values).ok());
    EXPECT_FALSE(values.Form1_Left);
    EXPECT_EQ(values.MaxMsgDL, 0);
    EXPECT_FALSE(values.ThrowKeyID1);
    // The two combo boxes fall back to their captions, not to an empty text.
    EXPECT_EQ(values.PublicKeysComboBox, QStringLiteral("Public Keys"));
    EXPECT_EQ(values.PublicKeysSigComboBox, QStringLiteral("Public Key Sigs"));
    EXPECT_TRUE(values.RetrieveUserPass.isEmpty());
    EXPECT_FALSE(QFile::exists(iniPath())) << "a restore writes nothing without a change";
}

// A file of the earlier form: another section name, other spellings of the booleans, and the
// two secrets in the clear.
const QByteArray legacyIni = "; kept by the earlier client\r\n"
                             "[TApplication.Form1]\r\n"
                             "Form1_Left=33\r\n"
                             "Form1_Top=44\r\n"
                             "RPort=ignored\r\n"
                             "RPort_Value=119\r\n"
                             "ResetWMchk_Checked=1\r\n"
                             "Sign3_Checked=TRUE\r\n"
                             "RetrieveUserPass_Text=reader:old-pass\r\n"
                             "StaticSubjectEB_Text=old subject\r\n"
                             "SomethingElse=kept\r\n";

// Restoring is also the moment of the move: secrets found in the file are handed to the caller,
// written to the store and then taken out of the file.
TEST_F(PersistedSettings, LegacySecretsMoveIntoTheStoreOnce)
{
    writeIni(legacyIni);
    SettingsStorage storage(iniPath(), &store);
    PersistedValues values;
    EXPECT_TRUE(storage.restore(values).ok());

    EXPECT_EQ(values.Form1_Left, 33);
    EXPECT_EQ(values.Form1_Top, 44);
    // The file holds both "RPort=ignored" and "RPort_Value=119". Getting 119 shows that the
    // complete key name is matched.
    EXPECT_EQ(values.RPort, 119);
    // "1" and "TRUE" both have to be read as true, although a save writes True.
    EXPECT_TRUE(values.ResetWMchk);
    EXPECT_TRUE(values.Sign3);
    EXPECT_EQ(values.RetrieveUserPass, QStringLiteral("reader:old-pass"));
    EXPECT_EQ(values.StaticSubjectEB, QStringLiteral("old subject"));
    // The names in the store are derived from the folder of the INI file, so the check must build
    // them from the same path.
    EXPECT_EQ(store.read(SettingsStorage::loginSecretName(dir.path())).secret,
              QStringLiteral("reader:old-pass"));
    EXPECT_EQ(store.read(SettingsStorage::subjectSecretName(dir.path())).secret,
              QStringLiteral("old subject"));

    const QByteArray bytes = iniBytes();
    EXPECT_FALSE(bytes.contains("old-pass")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("old subject"));
    // Taking out the secrets must leave the rest alone, including comments and keys that the
    // storage does not know.
    EXPECT_TRUE(bytes.contains("SomethingElse=kept\r\n"));
    EXPECT_TRUE(bytes.contains("; kept by the earlier client\r\n"));

    // The next start reads the secrets from the store; the save keeps the earlier section.
    PersistedValues again;
    EXPECT_TRUE(storage.restore(again).ok());
    EXPECT_EQ(again.StaticSubjectEB, QStringLiteral("old subject"));
    // One write for each secret, both made by the first restore. The second restore found nothing
    // left in the file to move and added none.
    EXPECT_EQ(store.writeCount(), 2);
    EXPECT_TRUE(storage.save(again).ok());
    // The save goes on using the section it found. Adding a [Form1] beside it would leave two
    // sections with competing values.
    EXPECT_TRUE(iniBytes().contains("[TApplication.Form1]\r\nForm1_Left=33\r\n"));
    EXPECT_FALSE(iniBytes().contains("[Form1]"));
}

// A secret may leave the file only after the store has taken it. Until then the file holds the
// last copy, and deleting it early would lose the login for good.
TEST_F(PersistedSettings, LegacySecretsStayInTheFileWhenTheStoreFails)
{
    writeIni(legacyIni);
    store.setUnavailable(true);
    SettingsStorage storage(iniPath(), &store);
    PersistedValues values;
    const StorageStatus restored = storage.restore(values);
    EXPECT_EQ(restored.errors.size(), 1) << "one reason, said once for both secrets";
    // The failed move does not keep the user from working: both secrets are still filled in from
    // the file.
    EXPECT_EQ(values.RetrieveUserPass, QStringLiteral("reader:old-pass"));
    EXPECT_EQ(values.StaticSubjectEB, QStringLiteral("old subject"));
    EXPECT_EQ(iniBytes(), legacyIni) << "the file is left as it was";

    // A save while the store still fails neither loses the old secrets nor writes new ones.
    values.StaticSubjectEB = QStringLiteral("new subject");
    // The new subject can be kept nowhere: the store refuses it and the file must not receive it
    // in the clear. The old line stays, and the caller learns of the loss through the single
    // error.
    EXPECT_EQ(storage.save(values).errors.size(), 1);
    EXPECT_TRUE(iniBytes().contains("StaticSubjectEB_Text=old subject\r\n"));
    EXPECT_FALSE(iniBytes().contains("new subject"));

    // Once the store works, the next save moves them and the file lets go of them.
    store.setUnavailable(false);
    // The same storage object now succeeds, and the store receives the current "new subject"
    // instead of the old text from the file.
    EXPECT_TRUE(storage.save(values).ok());
    EXPECT_FALSE(iniBytes().contains("old subject"));
    EXPECT_EQ(store.read(SettingsStorage::subjectSecretName(dir.path())).secret,
              QStringLiteral("new subject"));
}

TEST_F(PersistedSettings, WithoutAStoreSecretsStartEmptyAndAreNotKept)
{
    SettingsStorage storage(iniPath(), nullptr);
    PersistedValues values;
    // A missing store is reported even though there is nothing to restore, in contrast to an empty
    // store, which gives an ok status.
    EXPECT_FALSE(storage.restore(values).ok());
    EXPECT_TRUE(values.StaticSubjectEB.isEmpty());

    values = everyValueSet();
    const StorageStatus saved = storage.save(values);
    // ASSERT instead of EXPECT, because front() on an empty list would be undefined behaviour.
    // Both secrets were set, so one sentence names both.
    ASSERT_EQ(saved.errors.size(), 1);
    EXPECT_EQ(saved.errors.front(), QStringLiteral("The news-server login and the secret subject "
                                                   "were not kept in the protected credential "
                                                   "storage: no protected credential storage is "
                                                   "available."));
    // The error concerns the secrets alone; the ordinary values are still written.
    EXPECT_TRUE(iniBytes().contains("Form1_Left=123"));
    EXPECT_FALSE(iniBytes().contains("s3cret"));
    EXPECT_FALSE(iniBytes().contains("my-secret-subject"));
}

TEST_F(PersistedSettings, WithoutAStoreOnlyASecretThatWasTypedIsReportedAsNotKept)
{
    PersistedValues values;
    // The login stays empty, so there is nothing of it to lose and the subject is what the message
    // has to mention.
    values.StaticSubjectEB = QStringLiteral("typed subject");
    const StorageStatus saved = SettingsStorage(iniPath(), nullptr).save(values);
    ASSERT_EQ(saved.errors.size(), 1);
    EXPECT_TRUE(saved.errors.front().contains(QLatin1String("secret subject")));
}

// A store that could not be read at start (a keyring that stayed locked) leaves the fields
// empty; closing must not then delete what the store holds.
TEST_F(PersistedSettings, ASecretThatCouldNotBeReadIsNotRemovedByTheNextSave)
{
    // One object has to serve for all the steps, since it is what remembers that the reads failed.
    // A new one at the second save could not tell an unread login from an emptied one.
    SettingsStorage storage(iniPath(), &store);
    ASSERT_TRUE(storage.save(everyValueSet()).ok());

    store.setUnavailable(true);
    PersistedValues values;
    EXPECT_FALSE(storage.restore(values).ok());
    EXPECT_TRUE(values.RetrieveUserPass.isEmpty());
    // The store works again before the save, so the login survives because the storage leaves it
    // alone, not because the store refuses the removal.
    store.setUnavailable(false);

    values.StaticSubjectEB = QStringLiteral("typed again");
    // The login is empty but was never read, so the stored one is kept. The subject has a new
    // text, and writing that is always what the user meant.
    EXPECT_TRUE(storage.save(values).ok());
    EXPECT_EQ(store.read(SettingsStorage::loginSecretName(dir.path())).secret,
              QStringLiteral("reader:s3cret-pass"));
    EXPECT_EQ(store.read(SettingsStorage::subjectSecretName(dir.path())).secret,
              QStringLiteral("typed again"));

    // Once written, the subject is the user's own again: emptying it removes it.
    values.StaticSubjectEB.clear();
    EXPECT_TRUE(storage.save(values).ok());
    EXPECT_FALSE(store.contains(SettingsStorage::subjectSecretName(dir.path())));
    EXPECT_TRUE(store.contains(SettingsStorage::loginSecretName(dir.path())));
}

// The counterpart of the test above: this storage wrote the login itself, so an empty login at the
// next save is a deliberate deletion. The subject is unchanged and must remain.
TEST_F(PersistedSettings, AnEmptiedSecretIsRemovedFromTheStore)
{
    SettingsStorage storage(iniPath(), &store);
    PersistedValues values = everyValueSet();
    ASSERT_TRUE(storage.save(values).ok());
    values.RetrieveUserPass.clear();
    ASSERT_TRUE(storage.save(values).ok());
    EXPECT_FALSE(store.contains(SettingsStorage::loginSecretName(dir.path())));
    EXPECT_TRUE(store.contains(SettingsStorage::subjectSecretName(dir.path())));
}

} // namespace
} // namespace vl
