#include "credential_store.h"

#include "secure_memory.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace vl {

CredentialResult::~CredentialResult()
{
    wipe(secret);
}

namespace {

// Runs a keychain job to its end in a local event loop and turns its outcome into a result.
CredentialResult runJob(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();

    CredentialResult result;
    switch (job.error()) {
    case QKeychain::NoError:
        result.ok = true;
        result.found = true;
        break;
    case QKeychain::EntryNotFound:
        result.ok = true;
        break;
    default:
        result.error = job.errorString();
        if (result.error.isEmpty())
            result.error = QStringLiteral("The protected credential storage is not available.");
        break;
    }
    return result;
}

CredentialResult unavailableResult()
{
    CredentialResult result;
    result.error = QStringLiteral("The protected credential storage is not available.");
    return result;
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service) : service_(std::move(service)) {}

CredentialResult KeychainCredentialStore::read(const QString& name)
{
    QKeychain::ReadPasswordJob job(service_);
    job.setKey(name);
    CredentialResult result = runJob(job);
    if (result.found) {
        result.secret = job.textData();
    }
    return result;
}

CredentialResult KeychainCredentialStore::write(const QString& name, const QString& secret)
{
    QKeychain::WritePasswordJob job(service_);
    job.setKey(name);
    job.setTextData(secret);
    CredentialResult result = runJob(job);
    result.found = false;
    return result;
}

CredentialResult KeychainCredentialStore::remove(const QString& name)
{
    QKeychain::DeletePasswordJob job(service_);
    job.setKey(name);
    CredentialResult result = runJob(job);
    result.found = false;
    return result;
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
        result.secret = QString(it->constData(), it->size());
    }
    return result;
}

CredentialResult MemoryCredentialStore::write(const QString& name, const QString& secret)
{
    if (unavailable_)
        return unavailableResult();
    ++writes_;
    QString& slot = secrets_[name];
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
        wipe(*it);
        secrets_.erase(it);
    }
    CredentialResult result;
    result.ok = true;
    return result;
}

} // namespace vl
