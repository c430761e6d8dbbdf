#include "credential_store.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(SecretServiceStore, WriteReadRemoveRoundTrip)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus with a Secret Service";
    KeychainCredentialStore store(QStringLiteral("vesperline-test"));
    const QString name = QStringLiteral("entry-") + QUuid::createUuid().toString(QUuid::Id128);
    const QString secret = QStringLiteral("pässword:with=odd chars");

    const CredentialResult written = store.write(name, secret);
    ASSERT_TRUE(written.ok) << written.error.toStdString();

    const CredentialResult read = store.read(name);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_TRUE(read.found);
    EXPECT_EQ(read.secret, secret);

    EXPECT_TRUE(store.remove(name).ok);
    const CredentialResult gone = store.read(name);
    EXPECT_TRUE(gone.ok) << gone.error.toStdString();
    EXPECT_FALSE(gone.found);
    EXPECT_TRUE(gone.secret.isEmpty());
}

TEST(MemoryStore, UnavailableRefusesEveryRequest)
{
    MemoryCredentialStore store;
    ASSERT_TRUE(store.write(QStringLiteral("a"), QStringLiteral("x")).ok);
    store.setUnavailable(true);
    for (const CredentialResult& r :
         {store.read(QStringLiteral("a")), store.write(QStringLiteral("a"), QStringLiteral("y")),
          store.remove(QStringLiteral("a"))}) {
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
    }
    store.setUnavailable(false);
    EXPECT_EQ(store.read(QStringLiteral("a")).secret, QStringLiteral("x"));
}

} // namespace
} // namespace vl
