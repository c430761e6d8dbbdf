/*
 * Runs gpg on two key rings, the server's and a client's, so that a test can swap public keys and
 * read what the client encrypted. get() builds the server once, and later calls reuse its home,
 * fingerprint and armoured key. introduce() carries each public key across in a file. open() works
 * through fixed file names in the server's home, so its calls must not overlap.
 */
#include "nym_server_key.h"

#include <QDir>
#include <QFile>

namespace vl::test {
namespace {

constexpr char kUserId[] = "Nym Server <send@nym.test>";

// An unreadable file and an empty one both give an empty result.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // QFile buffers writes, so flush() is what shows that the bytes could be handed to the system.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

const NymServer* NymServer::get()
{
    // Runs on the first call only; a null result is kept as well, so a failed setup is not tried
    // again.
    static const std::unique_ptr<NymServer> made = []() -> std::unique_ptr<NymServer> {
        auto server = std::make_unique<NymServer>();
        server->home_ = std::make_unique<GpgTestHome>(GpgTestHome::Keys::None);
        if (!server->home_->ok())
            return nullptr;
        const QString home = server->home();
        const QString none;
        runTestGpg(home,
                   {QStringLiteral("--quick-gen-key"), QLatin1String(kUserId),
                    QStringLiteral("ed25519"), QStringLiteral("sign"), QStringLiteral("never")},
                   none);
        const QByteArray listing =
            runTestGpg(home, {QStringLiteral("--with-colons"), QStringLiteral("--list-keys")});
        // The first fpr record belongs to the primary key. Its value is field 9:
        // "fpr:::::::::ABCD:" gives "ABCD".
        for (const QByteArray& line : listing.split('\n')) {
            if (line.startsWith("fpr:")) {
                server->fingerprint_ = QString::fromLatin1(line.split(':').value(9));
                break;
            }
        }
        if (server->fingerprint_.isEmpty())
            return nullptr;
        // Needs the fingerprint found above, and must precede the export so that the exported key
        // carries the encryption subkey.
        runTestGpg(home,
                   {QStringLiteral("--quick-add-key"), server->fingerprint_,
                    QStringLiteral("cv25519"), QStringLiteral("encr"), QStringLiteral("never")},
                   none);
        server->publicKey_ = runTestGpg(
            home, {QStringLiteral("--armor"), QStringLiteral("--export"), server->fingerprint_});
        if (!server->publicKey_.startsWith("-----BEGIN PGP PUBLIC KEY BLOCK-----"))
            return nullptr;
        return server;
    }();
    return made.get();
}

bool NymServer::introduce(const GpgTestHome& client, const QString& clientKey) const
{
    const QString trusted = client.programFolder() + QStringLiteral("System/trustedkey.asc");
    if (!writeFile(trusted, publicKey_))
        return false;
    runTestGpg(client.home(), {QStringLiteral("--import"), trusted});
    const QString clientPublic = home() + QStringLiteral("/client.asc");
    const QByteArray exported = runTestGpg(
        client.home(), {QStringLiteral("--armor"), QStringLiteral("--export"), clientKey});
    if (exported.isEmpty() || !writeFile(clientPublic, exported))
        return false;
    runTestGpg(home(), {QStringLiteral("--import"), clientPublic});
    return true;
}

NymServer::Opened NymServer::open(const QByteArray& armoured) const
{
    const QString in = home() + QStringLiteral("/in.asc");
    const QString out = home() + QStringLiteral("/out.txt");
    const QString status = home() + QStringLiteral("/status.txt");
    // Without this, gpg would find its output file already there, and an earlier message's text
    // could pass for this one's.
    QFile::remove(out);
    Opened opened;
    if (!writeFile(in, armoured))
        return opened;
    runTestGpg(home(), {QStringLiteral("--status-file"), status, QStringLiteral("--output"), out,
                        QStringLiteral("--decrypt"), in});
    opened.plain = readFile(out);
    opened.status = readFile(status);
    return opened;
}

} // namespace vl::test
