/*
 * Checks that login and subject secrets belong to one program folder, using a real keychain store.
 * The helpers build a fresh SettingsStorage for every save or restore, so nothing carries over in
 * memory except the shared store; the rest lives in the folder's ini file. The second test seeds
 * the two fixed-name entries and follows them as they move into a folder's own entries.
 */
#include "credential_store.h"
#include "file_helpers.h"
#include "startup/persisted_settings.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace vl {
namespace {

// Two program folders, two nyms, against the Secret Service that the test command starts. Each
// test keeps its entries under a service name of its own and removes them at the end.
class SecretEntries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here also keeps the test body from running, but GoogleTest still calls TearDown.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus with a Secret Service";
        ASSERT_TRUE(first.isValid() && second.isValid());
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so both folders still exist when their
        // entry names are worked out. The results of remove are ignored, since a test need not
        // have created all of these entries.
        for (const QTemporaryDir* dir : {&first, &second}) {
            store.remove(SettingsStorage::loginSecretName(dir->path()));
            store.remove(SettingsStorage::subjectSecretName(dir->path()));
        }
        store.remove(SettingsStorage::fixedLoginSecretName());
        store.remove(SettingsStorage::fixedSubjectSecretName());
    }

    static QString ini(const QTemporaryDir& dir)
    {
        return dir.filePath(QStringLiteral("vesperline.ini"));
    }
    PersistedValues restored(const QTemporaryDir& dir)
    {
        PersistedValues values;
        const StorageStatus status = SettingsStorage(ini(dir), &store).restore(values);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(status.ok()) << status.errors.join(QLatin1Char('\n')).toStdString();
        return values;
    }
    void saveSecrets(const QTemporaryDir& dir, const QString& login, const QString& subject)
    {
        PersistedValues values;
        values.RetrieveUserPass = login;
        values.StaticSubjectEB = subject;
        const StorageStatus status = SettingsStorage(ini(dir), &store).save(values);
        // A failure here returns from this helper only; the calling test goes on.
        ASSERT_TRUE(status.ok()) << status.errors.join(QLatin1Char('\n')).toStdString();
    }

    // The random part keeps parallel or repeated runs from seeing one another's entries.
    KeychainCredentialStore store{QStringLiteral("vesperline-test-") +
                                  QUuid::createUuid().toString(QUuid::Id128)};
    QTemporaryDir first;
    QTemporaryDir second;
};

TEST_F(SecretEntries, TwoProgramFoldersKeepTheirOwnSecrets)
{
    // Both folders are saved before either is read, so a shared entry name would show up as bob's
    // values in the first folder.
    saveSecrets(first, QStringLiteral("alice:pw1"), QStringLiteral("alice subject"));
    saveSecrets(second, QStringLiteral("bob:pw2"), QStringLiteral("bob subject"));

    EXPECT_EQ(restored(first).StaticSubjectEB, QStringLiteral("alice subject"));
    EXPECT_EQ(restored(first).RetrieveUserPass, QStringLiteral("alice:pw1"));
    EXPECT_EQ(restored(second).StaticSubjectEB, QStringLiteral("bob subject"));
    EXPECT_EQ(restored(second).RetrieveUserPass, QStringLiteral("bob:pw2"));

    // The same folder reached through a link is the same folder.
    const QString link = second.filePath(QStringLiteral("to-first"));
    // The link lies inside the second folder, so an entry name built from the unresolved path
    // would match neither folder's secrets.
    ASSERT_TRUE(QFile::link(first.path(), link));
    PersistedValues throughLink;
    EXPECT_TRUE(SettingsStorage(link + QStringLiteral("/vesperline.ini"), &store)
                    .restore(throughLink)
                    .ok());
    EXPECT_EQ(throughLink.StaticSubjectEB, QStringLiteral("alice subject"));
}

TEST_F(SecretEntries, TheFixedNameEntryOfAnEarlierVersionIsTakenOverOnceByTheFolderThatMadeIt)
{
    ASSERT_TRUE(
        store.write(SettingsStorage::fixedSubjectSecretName(), QStringLiteral("old subject")).ok);
    ASSERT_TRUE(
        store.write(SettingsStorage::fixedLoginSecretName(), QStringLiteral("old:login")).ok);
    // The first folder was run and closed by the earlier version; the second is new, from the
    // template.
    test::writeAll(ini(first), "[Form1]\r\nForm1_Left=10\r\nForm1_Top=10\r\n");
    test::writeAll(ini(second), "[Form1]\r\nMaxMsgDL_Value=1000\r\n");

    // The new folder has to go first: after the other one has taken the entries, it would find
    // nothing whatever the rule was.
    const PersistedValues fresh = restored(second);
    EXPECT_TRUE(fresh.StaticSubjectEB.isEmpty()) << "a new folder took another nym's subject";
    EXPECT_TRUE(fresh.RetrieveUserPass.isEmpty());

    const PersistedValues taken = restored(first);
    EXPECT_EQ(taken.StaticSubjectEB, QStringLiteral("old subject"));
    EXPECT_EQ(taken.RetrieveUserPass, QStringLiteral("old:login"));
    EXPECT_FALSE(store.read(SettingsStorage::fixedSubjectSecretName()).found);
    EXPECT_FALSE(store.read(SettingsStorage::fixedLoginSecretName()).found);
    EXPECT_EQ(store.read(SettingsStorage::subjectSecretName(first.path())).secret,
              QStringLiteral("old subject"));
    // The fixed entry is gone by now, so this value can come only from the folder's own entry.
    EXPECT_EQ(restored(first).StaticSubjectEB, QStringLiteral("old subject"));

    // Once taken, it is this folder's alone: a folder closed before that starts later finds
    // nothing to take.
    test::writeAll(ini(second), "[Form1]\r\nForm1_Left=10\r\n");
    EXPECT_TRUE(restored(second).StaticSubjectEB.isEmpty());
}

} // namespace
} // namespace vl
