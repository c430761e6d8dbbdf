#pragma once

#include <QHash>
#include <QString>
#include <memory>

namespace vl {

// The outcome of one credential-store request. A read of a name that was never written is not
// an error: it succeeds with found false and an empty secret.
struct CredentialResult
{
    bool ok = false;
    bool found = false;
    QString secret;
    QString error;

    ~CredentialResult();
    CredentialResult() = default;
    CredentialResult(const CredentialResult&) = default;
    CredentialResult(CredentialResult&&) noexcept = default;
    CredentialResult& operator=(const CredentialResult&) = default;
    CredentialResult& operator=(CredentialResult&&) noexcept = default;
};

// Protected storage for named secrets. Every call finishes before it returns.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;
    virtual CredentialResult read(const QString& name) = 0;
    virtual CredentialResult write(const QString& name, const QString& secret) = 0;
    // Removing a name that is not stored succeeds.
    virtual CredentialResult remove(const QString& name) = 0;
};

// The desktop's Secret Service, reached through QtKeychain. Secrets are never written to a
// plain file as a fallback: without a running, unlocked service every call fails with an error.
// Whether a keyring can be reached at all is asked of the session bus first, so a desktop
// without one fails at once rather than after D-Bus's reply timeout; once a request has failed,
// the rest of the run fails at once with the same reason, and it is said once on standard error
// that secrets will not be kept.
class KeychainCredentialStore final : public CredentialStore
{
public:
    explicit KeychainCredentialStore(QString service);
    CredentialResult read(const QString& name) override;
    CredentialResult write(const QString& name, const QString& secret) override;
    CredentialResult remove(const QString& name) override;

private:
    // Why no request can be made, or empty when one can.
    QString unreachableReason();
    CredentialResult finish(CredentialResult result);

    QString service_;
    bool checked_ = false;
    QString unreachable_;
};

// A store held in memory, for tests. It can be told to refuse every request, as a desktop
// without a Secret Service does.
class MemoryCredentialStore final : public CredentialStore
{
public:
    ~MemoryCredentialStore() override;
    CredentialResult read(const QString& name) override;
    CredentialResult write(const QString& name, const QString& secret) override;
    CredentialResult remove(const QString& name) override;

    void setUnavailable(bool unavailable) { unavailable_ = unavailable; }
    bool contains(const QString& name) const { return secrets_.contains(name); }
    int writeCount() const { return writes_; }

private:
    QHash<QString, QString> secrets_;
    bool unavailable_ = false;
    int writes_ = 0;
};

} // namespace vl
