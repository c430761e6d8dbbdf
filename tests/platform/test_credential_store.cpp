/*
 * Checks the keychain store against a real Secret Service where a session bus is set, against no
 * bus at all, and against a private bus without a keyring; the in-memory store is checked for the
 * same refusal of requests. The bus is found through environment variables shared by the whole
 * process, so tests that change them hold a SavedEnvironment, created before the first change.
 * Both failure tests go through one helper, which expects a quick failure with a single reason.
 */
#include "credential_store.h"
#include "session_bus.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace vl {
namespace {

TEST(SecretServiceStore, WriteReadRemoveRoundTrip)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus with a Secret Service";
    KeychainCredentialStore store(QStringLiteral("vesperline-test"));
    // A random name keeps the test away from entries already in the user's keyring and from other
    // runs.
    const QString name = QStringLiteral("entry-") + QUuid::createUuid().toString(QUuid::Id128);
    // The non-ASCII letter, the separators and the space must come back unchanged.
    const QString secret = QStringLiteral("pässword:with=odd chars");

    const CredentialResult written = store.write(name, secret);
    ASSERT_TRUE(written.ok) << written.error.toStdString();

    const CredentialResult read = store.read(name);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_TRUE(read.found);
    EXPECT_EQ(read.secret, secret);

    EXPECT_TRUE(store.remove(name).ok);
    const CredentialResult gone = store.read(name);
    // A missing entry is not an error: the read succeeds with found false, which callers can tell
    // apart from an unreachable keyring.
    EXPECT_TRUE(gone.ok) << gone.error.toStdString();
    EXPECT_FALSE(gone.found);
    EXPECT_TRUE(gone.secret.isEmpty());
}

// The environment a test changes, put back as it was.
class SavedEnvironment
{
public:
    SavedEnvironment()
    {
        // The value alone is not enough, as qgetenv gives an empty array both for an unset
        // variable and for an empty one; the flag keeps them apart.
        for (const char* name : kNames)
            saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
    }
    ~SavedEnvironment()
    {
        for (const auto& v : saved_) {
            if (v.set)
                qputenv(v.name, v.value);
            else
                qunsetenv(v.name);
        }
    }

private:
    static constexpr const char* kNames[] = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};
    struct Value
    {
        const char* name;
        QByteArray value;
        bool set;
    };
    QList<Value> saved_;
};

TEST(SessionBus, AutolaunchIsTurnedOffOnlyWhereThereIsNoBusToFind)
{
    SavedEnvironment environment;
    QTemporaryDir runtime;
    const QByteArray socketPath = QFile::encodeName(runtime.filePath(QStringLiteral("bus")));
    struct Case
    {
        const char* description;
        QByteArray address;
        bool userBusSocket;
        QByteArray expected;
        bool available;
    };
    // An address wins and is kept. Without one, a socket named "bus" in the runtime directory is
    // enough and the variable stays empty. With neither, it becomes "disabled:" and no bus counts
    // as available.
    const Case cases[] = {
        {"an address is kept", "unix:path=/run/user/1000/bus", false,
         "unix:path=/run/user/1000/bus", true},
        {"the user bus is found by the libraries themselves", "", true, "", true},
        {"nothing to find", "", false, "disabled:", false},
    };
    for (const Case& c : cases) {
        // Closing a bound socket leaves its file behind, so without this the last case would find
        // the socket of the case before it.
        QFile::remove(QFile::decodeName(socketPath));
        if (c.userBusSocket) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            qstrncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path);
            // bind creates the socket file. Nothing ever listens on it, so the expected
            // "available" rests on the file and not on a connection.
            ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ::close(fd);
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        // Set afresh in each pass, before the call under test, because that call may itself write
        // to the variable.
        if (c.address.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", c.address);
        preventSessionBusAutolaunch();
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), c.expected) << c.description;
        EXPECT_EQ(sessionBusAvailable(), c.available) << c.description;
    }
}

// Every request of a run fails at once, with the one reason, when no keyring can be reached.
void expectEveryRequestFailsAtOnce(KeychainCredentialStore& store, const char* reasonPart)
{
    QElapsedTimer timer;
    timer.start();
    // The first failure supplies the reason that the write, the remove and the read of another
    // name must repeat word for word.
    const CredentialResult first = store.read(QStringLiteral("a"));
    EXPECT_FALSE(first.ok);
    EXPECT_TRUE(first.error.contains(QLatin1String(reasonPart))) << first.error.toStdString();
    for (const CredentialResult& r :
         {store.write(QStringLiteral("a"), QStringLiteral("x")), store.remove(QStringLiteral("a")),
          store.read(QStringLiteral("b"))}) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, first.error);
    }
    // The limit covers all four requests together, so none of them may sit out a long wait for a
    // reply.
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST(SecretServiceStore, WithoutASessionBusEveryRequestFailsAtOnce)
{
    SavedEnvironment environment;
    QTemporaryDir runtime;
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // An empty directory hides the user's own bus socket, which gives the "nothing to find" case
    // of the table above.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    preventSessionBusAutolaunch();
    KeychainCredentialStore store(QStringLiteral("vesperline-test"));
    expectEveryRequestFailsAtOnce(store, "no D-Bus session bus");
}

// A session bus of the test's own on which no keyring runs or can be started.
TEST(SecretServiceStore, OnABusWithoutAKeyringEveryRequestFailsAtOnce)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // No service directory is configured, so the daemon knows of no service it could start on
    // demand, a keyring included.
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path=" +
               QFile::encodeName(dir.filePath(QStringLiteral("bus"))) +
               "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n");
    file.close();
    QProcess daemon;
    // With --nofork the daemon stays the direct child of this process, so kill() below reaches it;
    // --print-address=1 sends its address to standard output, where it is read.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                  QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted())
        GTEST_SKIP() << "no dbus-daemon";
    ASSERT_TRUE(daemon.waitForReadyRead(10000));
    const QByteArray address = daemon.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty());

    {
        // The inner scope destroys the store and restores the environment while the daemon is
        // still running. The bus can be reached here, so the reason must name the keyring and not
        // the bus.
        SavedEnvironment environment;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        KeychainCredentialStore store(QStringLiteral("vesperline-test"));
        expectEveryRequestFailsAtOnce(store, "no keyring");
    }
    daemon.kill();
    // Waits for the process to end before the QProcess object and then the temporary directory are
    // destroyed.
    daemon.waitForFinished();
}

TEST(MemoryStore, UnavailableRefusesEveryRequest)
{
    MemoryCredentialStore store;
    ASSERT_TRUE(store.write(QStringLiteral("a"), QStringLiteral("x")).ok);
    store.setUnavailable(true);
    // The list is built in order before the loop starts, so the write of "y" and the remove have
    // both been tried by then. Reading "x" at the end shows that neither took effect.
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
