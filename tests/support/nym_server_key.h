#pragma once

#include "gpg_test_home.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace vl::test {

// The nym server of the tests: the key "Nym Server <send@nym.test>" (ed25519 with a cv25519
// encryption subkey, no passphrase), made once per test program in a home of its own, which
// keeps the secret key and so can read what a client sent it.
class NymServer
{
public:
    // Null when the key could not be made (the test should then skip).
    static const NymServer* get();

    const QString& fingerprint() const { return fingerprint_; }
    QString home() const { return home_->home(); }

    // P + "System/trustedkey.asc" of the client holds the server's public key, and the client's
    // home has it in its ring; the server learns the client's public key, to check signatures.
    bool introduce(const GpgTestHome& client, const QString& clientKey) const;

    // A message decrypted in the server's home: the plain text and gpg's status lines.
    struct Opened
    {
        QByteArray plain;
        QByteArray status;
    };
    Opened open(const QByteArray& armoured) const;

private:
    std::unique_ptr<GpgTestHome> home_;
    QString fingerprint_;
    QByteArray publicKey_;
};

} // namespace vl::test
