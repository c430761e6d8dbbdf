/*
 * Keeps named secrets in the desktop's keyring, or in memory for tests, and reports each outcome
 * as a value instead of throwing. A keyring request first asks for the stored reason why no
 * keyring can be used, then runs one QtKeychain job to its end, and last passes the outcome
 * through a step that remembers the first failure. That remembered reason is the state the three
 * requests share: once it is set, they return it without starting a job. The reason comes either
 * from a single look at the session bus or from a job that failed. The memory store follows the
 * same result rules but holds its own copies of the secrets.
 */
#include "credential_store.h"

#include "secure_memory.h"
#include "session_bus.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QEventLoop>
#include <QLoggingCategory>
#include <qt6keychain/keychain.h>

namespace vl {

// Runs for copies, temporaries and moved-from results as well, so the secret may already be empty
// here.
CredentialResult::~CredentialResult()
{
    wipe(secret);
}

namespace {

// Runs a keychain job to its end in a local event loop and turns its outcome into a result.
CredentialResult runJob(QKeychain::Job& job)
{
    // The callers keep the job on the stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    // Connected before the start, so that the end of the job cannot be missed and leave the loop
    // running. While the loop runs, other events of this thread are handled too, so a caller can
    // be re-entered before its request returns.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();

    CredentialResult result;
    switch (job.error()) {
    case QKeychain::NoError:
        result.ok = true;
        result.found = true;
        break;
    // A missing entry counts as success, with found left false. It therefore never becomes the
    // remembered reason that stops later requests.
    case QKeychain::EntryNotFound:
        result.ok = true;
        break;
    default:
        result.error = job.errorString();
        // A failure must carry a text: finish() stores it as the reason, and an empty reason means
        // that the keyring can be used.
        if (result.error.isEmpty())
            result.error = QStringLiteral("The protected credential storage is not available.");
        break;
    }
    return result;
}

CredentialResult failed(const QString& error)
{
    CredentialResult result;
    result.error = error;
    return result;
}

CredentialResult unavailableResult()
{
    return failed(QStringLiteral("The protected credential storage is not available."));
}

// The bus names under which a keyring answers (the Secret Service, or the KDE wallet that
// QtKeychain uses on that desktop).
const char* const kKeyringNames[] = {"org.freedesktop.secrets", "org.kde.kwalletd6",
                                     "org.kde.kwalletd5", "org.kde.kwalletd"};

// A question to the bus itself, which answers at once.
QVariant askBus(QDBusConnection& bus, const char* method, const QVariantList& arguments = {})
{
    // Addressed to the bus daemon, not to a keyring, so asking neither starts a keyring nor opens
    // its prompt.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QLatin1String(method));
    call.setArguments(arguments);
    // Blocks without running the event loop, for at most five seconds a question. An error or a
    // time-out gives an invalid QVariant, which the callers' conversions turn into an empty list
    // or false, the same as "not there".
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0) : QVariant();
}

// Why no keyring can be reached, or empty when one runs or the bus starts one on demand. Asked
// on a connection of its own, made from the environment as it is now.
QString keyringProblem()
{
    if (!sessionBusAvailable())
        return QStringLiteral("this desktop session has no D-Bus session bus, so no keyring "
                              "(Secret Service) can be reached.");
    // The connection has a name of its own, so closing it below leaves Qt's shared session
    // connection alone.
    const QString connectionName = QStringLiteral("vesperline-keyring-check");
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    QString problem;
    if (!bus.isConnected()) {
        problem = QStringLiteral("the desktop's D-Bus session bus cannot be reached (%1).")
                      .arg(bus.lastError().message());
    } else {
        // The problem is assumed first and cleared by the first name that is either startable on
        // demand or already owned. With none of the four names known, the text stands and is
        // returned.
        problem = QStringLiteral("no keyring (Secret Service) runs in this desktop session.");
        const QStringList activatable = askBus(bus, "ListActivatableNames").toStringList();
        for (const char* name : kKeyringNames) {
            const QString busName = QLatin1String(name);
            if (activatable.contains(busName) || askBus(bus, "NameHasOwner", {busName}).toBool()) {
                problem.clear();
                break;
            }
        }
    }
    // Qt keeps a named connection until it is told to drop it. Without this, a later check would
    // be handed this same connection instead of a new one.
    QDBusConnection::disconnectFromBus(connectionName);
    return problem;
}

Q_LOGGING_CATEGORY(lcCredentials, "vesperline.credentials")

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service) : service_(std::move(service)) {}

QString KeychainCredentialStore::unreachableReason()
{
    // The bus is asked once for each store, at its first request. The answer then holds for the
    // life of the store, so a keyring that appears later is not noticed.
    if (!checked_) {
        checked_ = true;
        unreachable_ = keyringProblem();
        if (!unreachable_.isEmpty())
            qCWarning(lcCredentials).noquote()
                << "Secrets will not be kept in this run:" << unreachable_;
    }
    return unreachable_;
}

// The last step of each request that reached a job. It passes the result on unchanged; only the
// first failure is stored and logged, and unreachableReason() then gives it to the later requests.
CredentialResult KeychainCredentialStore::finish(CredentialResult result)
{
    // A keyring that refused once (gone, locked, its prompt dismissed) is not asked again: every
    // later request would wait as long for the same answer.
    if (!result.ok && unreachable_.isEmpty()) {
        unreachable_ = result.error;
        qCWarning(lcCredentials).noquote()
            << "Secrets will not be kept in this run:" << unreachable_;
    }
    return result;
}

CredentialResult KeychainCredentialStore::read(const QString& name)
{
    if (const QString reason = unreachableReason(); !reason.isEmpty())
        return failed(reason);
    QKeychain::ReadPasswordJob job(service_);
    job.setKey(name);
    CredentialResult result = runJob(job);
    if (result.found) {
        result.secret = job.textData();
    }
    return finish(std::move(result));
}

CredentialResult KeychainCredentialStore::write(const QString& name, const QString& secret)
{
    if (const QString reason = unreachableReason(); !reason.isEmpty())
        return failed(reason);
    QKeychain::WritePasswordJob job(service_);
    job.setKey(name);
    job.setTextData(secret);
    CredentialResult result = runJob(job);
    // runJob() sets found for any job that succeeds, but found only has a meaning for a read, so
    // write and remove clear it.
    result.found = false;
    return finish(std::move(result));
}

CredentialResult KeychainCredentialStore::remove(const QString& name)
{
    if (const QString reason = unreachableReason(); !reason.isEmpty())
        return failed(reason);
    QKeychain::DeletePasswordJob job(service_);
    job.setKey(name);
    CredentialResult result = runJob(job);
    result.found = false;
    return finish(std::move(result));
}

MemoryCredentialStore::~MemoryCredentialStore()
{
    for (QString& secret : secrets_)
        wipe(secret);
}

CredentialResult MemoryCredentialStore::read(const QString& name)
{
    if (unavailable_)
        return unavailableResult();
    CredentialResult result;
    result.ok = true;
    const auto it = secrets_.constFind(name);
    if (it != secrets_.constEnd()) {
        result.found = true;
        // Built from pointer and length, which copies the characters. A plain assignment would
        // share the buffer between the store and the result, and each of them wipes its own
        // secret.
        result.secret = QString(it->constData(), it->size());
    }
    return result;
}

CredentialResult MemoryCredentialStore::write(const QString& name, const QString& secret)
{
    if (unavailable_)
        return unavailableResult();
    // Counts accepted writes only: a refused one has returned above, while writing the same value
    // again counts.
    ++writes_;
    QString& slot = secrets_[name];
    // The old value is wiped before the assignment, which would otherwise release its buffer with
    // the characters still in it. A new name starts with an empty slot.
    wipe(slot);
    slot = QString(secret.constData(), secret.size()); // an unshared copy, wiped with the store
    CredentialResult result;
    result.ok = true;
    return result;
}

CredentialResult MemoryCredentialStore::remove(const QString& name)
{
    if (unavailable_)
        return unavailableResult();
    const auto it = secrets_.find(name);
    if (it != secrets_.end()) {
        // Wiped before the erase, since afterwards the characters can no longer be reached.
        wipe(*it);
        secrets_.erase(it);
    }
    CredentialResult result;
    result.ok = true;
    return result;
}

} // namespace vl
