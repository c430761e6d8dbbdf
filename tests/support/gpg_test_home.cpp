/*
 * Generates a set of gpg keys, stores them as a template folder in the build tree and hands out
 * temporary copies of it. Constructing a home asks GpgTestKeys::get() for the template, which is
 * loaded if its list of fingerprints is complete and otherwise built in a scratch folder, then
 * copied into place. That list, test-keys.txt, travels inside the home and ties labels to
 * fingerprints across processes. Agents are ended before their folders are copied or deleted,
 * since each is reached through its home.
 */
#include "gpg_test_home.h"

#include "test_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <stdlib.h>

namespace vl::test {
namespace {

// Secret-key operations in milliseconds instead of the calibrated half second.
constexpr char kAgentConf[] = "s2k-count 65536\n";

QString gpgProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("gpg"));
}

QString makeShortFolder()
{
    // mkdtemp overwrites the six X's in this buffer, so the array itself holds the new folder's
    // path afterwards.
    QByteArray name("/tmp/vlg.XXXXXX");
    if (!::mkdtemp(name.data()))
        return {};
    return QString::fromLocal8Bit(name);
}

void killAgent(const QString& home)
{
    QProcess::execute(
        QStringLiteral("gpgconf"),
        {QStringLiteral("--homedir"), home, QStringLiteral("--kill"), QStringLiteral("gpg-agent")});
}

// Copies the regular files and folders of a home, never its agent's sockets.
bool copyHome(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    // gpg warns about a home that other users can access, so only the owner gets rights.
    QFile::setPermissions(to,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(info.filePath());
        if (info.isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (info.isFile() && !info.fileName().startsWith(QLatin1String("S."))) {
            // QFile::copy refuses to overwrite, so an existing target file makes the whole copy
            // fail; callers start from a missing or removed folder.
            if (!QFile::copy(info.filePath(), target))
                return false;
        }
    }
    return true;
}

QList<TestKey> keySet()
{
    // The fingerprints start empty, and both loadKeys and makeKeys take an empty one to mean that
    // the key is not there.
    return {
        {"user", "Vesper User <vesper@example.org>", true, kUserPassphrase, {}},
        {"dotted", "Bob.Brown <bob.brown@example.net>", false, "", {}},
        {"amp", "Carol & Co <carol@example.net>", false, "", {}},
        {"noaddr", "NoAddress Key", false, "", {}},
        {"longa", "Theodora Quincy-Marlowe A <tqa@example.net>", false, "", {}},
        {"longb", "Theodora Quincy-Marlowe B <tqb@example.net>", false, "", {}},
        {"userpub", "Vesper User <vesper.old@example.org>", false, "", {}},
        {"twin1", "Twin Name <twin1@example.org>", true, "", {}},
        {"twin2", "Twin Name <twin2@example.org>", true, "", {}},
    };
}

QString fingerprintOf(const QString& home, const char* userId)
{
    // The "=" prefix asks gpg for an exact match of the whole user ID, which keeps keys with the
    // same name, such as twin1 and twin2, apart.
    const QByteArray listing =
        runTestGpg(home, {QStringLiteral("--with-colons"), QStringLiteral("--list-keys"),
                          QStringLiteral("=") + QString::fromUtf8(userId)});
    for (const QByteArray& line : listing.split('\n')) {
        // The primary key's "fpr" record comes before those of its subkeys, so the first one is
        // the one wanted. In "fpr:::::::::ABCD:" the split gives "fpr" at 0, empty fields at 1 to
        // 8 and ABCD at 9.
        if (line.startsWith("fpr:"))
            return QString::fromLatin1(line.split(':').value(9));
    }
    return {};
}

bool makeKeys(const QString& home, QList<TestKey>& keys)
{
    for (TestKey& key : keys) {
        // Always through the loopback, so that an empty passphrase makes an unprotected key.
        const std::optional<QString> passphrase = QString::fromUtf8(key.passphrase);
        runTestGpg(home,
                   {QStringLiteral("--quick-gen-key"), QString::fromUtf8(key.userId),
                    QStringLiteral("ed25519"), QStringLiteral("sign"), QStringLiteral("never")},
                   passphrase);
        // Looking the key up doubles as the check that it was generated, as the result of the run
        // above is not used.
        key.fingerprint = fingerprintOf(home, key.userId);
        if (key.fingerprint.isEmpty())
            return false;
        runTestGpg(home,
                   {QStringLiteral("--quick-add-key"), key.fingerprint, QStringLiteral("cv25519"),
                    QStringLiteral("encr"), QStringLiteral("never")},
                   passphrase);
        // This has to come last: adding the subkey needs the primary secret key to sign it. In
        // batch mode gpg deletes secret keys only with "--yes" and a full fingerprint.
        if (!key.secret)
            runTestGpg(home, {QStringLiteral("--yes"), QStringLiteral("--delete-secret-keys"),
                              key.fingerprint});
    }
    return true;
}

QString keysFile(const QString& home)
{
    return home + QStringLiteral("/test-keys.txt");
}

bool loadKeys(const QString& home, QList<TestKey>& keys)
{
    QFile file(keysFile(home));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (TestKey& key : keys) {
        for (const QByteArray& line : lines) {
            const QList<QByteArray> fields = line.split(' ');
            // The empty piece after the final newline has one field and is skipped. If a label
            // occurs twice, the later line wins.
            if (fields.size() == 2 && fields[0] == key.label)
                key.fingerprint = QString::fromLatin1(fields[1]);
        }
        if (key.fingerprint.isEmpty())
            return false;
    }
    return true;
}

bool saveKeys(const QString& home, const QList<TestKey>& keys)
{
    QFile file(keysFile(home));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A blank separates the two fields, so a label must not contain one or loadKeys would not
    // recognise its line.
    for (const TestKey& key : keys)
        file.write(QByteArray(key.label) + ' ' + key.fingerprint.toLatin1() + '\n');
    // Writes are buffered; flushing here lets a failure to reach the disk show in the result.
    return file.flush();
}

} // namespace

namespace {

// gpg on the home without a terminal, the input on its standard input; false when it did not
// start.
bool runBatchGpg(const QString& home, const QStringList& arguments, const QByteArray& input,
                 QByteArray& output, int& exitCode)
{
    QProcess gpg;
    gpg.start(gpgProgram(), QStringList{QStringLiteral("--homedir"), home,
                                        QStringLiteral("--batch"), QStringLiteral("--no-tty")} +
                                arguments);
    // On this path output and exitCode keep the values the caller gave them.
    if (!gpg.waitForStarted())
        return false;
    gpg.write(input);
    // Closing the channel gives gpg its end of input once the queued bytes are written; without
    // it, a gpg that reads to the end would wait until the timeout.
    gpg.closeWriteChannel();
    gpg.waitForFinished(60000);
    output = gpg.readAllStandardOutput();
    exitCode = gpg.exitCode();
    return true;
}

} // namespace

QByteArray runTestGpg(const QString& home, const QStringList& arguments,
                      const std::optional<QString>& passphrase)
{
    QStringList all;
    // Loopback makes the agent take the passphrase from gpg instead of a pinentry window, and
    // descriptor 0 is where runBatchGpg puts the input. gpg reads one line there, so an empty
    // passphrase is sent as a lone newline, while nullopt adds no options and sends nothing.
    if (passphrase)
        all << QStringLiteral("--pinentry-mode") << QStringLiteral("loopback")
            << QStringLiteral("--passphrase-fd") << QStringLiteral("0");
    QByteArray output;
    int exitCode = -1;
    const bool ran =
        runBatchGpg(home, all + arguments, passphrase ? passphrase->toUtf8() + '\n' : QByteArray(),
                    output, exitCode);
    return ran && exitCode == 0 ? output : QByteArray();
}

QByteArray gpgWithInput(const QString& home, const QStringList& arguments, const QByteArray& input)
{
    QByteArray output;
    int exitCode = -1;
    runBatchGpg(home, arguments, input, output, exitCode);
    return output;
}

bool agentRunning(const QString& home)
{
    // The exit status says nothing here: only an agent answers with its process id.
    QProcess probe;
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.start(QStringLiteral("gpg-connect-agent"),
                {QStringLiteral("--homedir"), home, QStringLiteral("--no-autostart"),
                 QStringLiteral("GETINFO pid"), QStringLiteral("/bye")});
    return probe.waitForFinished(10000) && probe.readAllStandardOutput().startsWith("D ");
}

const GpgTestKeys* GpgTestKeys::get()
{
    // The initialiser runs once per process, so a null result is remembered too: later calls do
    // not try again.
    static const GpgTestKeys* made = []() -> const GpgTestKeys* {
        if (gpgProgram().isEmpty())
            return nullptr;
        static GpgTestKeys keys;
        keys.keys_ = keySet();
        keys.template_ = QStringLiteral(VL_BINARY_DIR "/tests/gpg-test-keys");
        // The lock lies beside the template because the template folder is deleted and rebuilt
        // below. It is held until the lambda returns, so a second test process waits and then
        // loads the finished keys.
        QLockFile lock(keys.template_ + QStringLiteral(".lock"));
        if (!lock.lock())
            return nullptr;
        if (loadKeys(keys.template_, keys.keys_))
            return &keys;
        // Made in a short folder: the agent's socket path is limited.
        const QString scratch = makeShortFolder();
        if (scratch.isEmpty())
            return nullptr;
        QFile conf(scratch + QStringLiteral("/gpg-agent.conf"));
        bool made = conf.open(QIODevice::WriteOnly) && conf.write(kAgentConf) > 0;
        // Closing writes the buffered setting to disk before the first gpg call starts an agent
        // that reads it.
        conf.close();
        made = made && makeKeys(scratch, keys.keys_) && saveKeys(scratch, keys.keys_);
        killAgent(scratch);
        // Leftovers of an incomplete template would make copyHome fail on the first file that
        // already exists.
        QDir(keys.template_).removeRecursively();
        made = made && copyHome(scratch, keys.template_);
        QDir(scratch).removeRecursively();
        if (!made) {
            // test-keys.txt may have been copied before the failure, and loadKeys would then
            // accept a partial template in the next run.
            QDir(keys.template_).removeRecursively();
            return nullptr;
        }
        return &keys;
    }();
    return made;
}

const TestKey& GpgTestKeys::key(const char* label) const
{
    for (const TestKey& key : keys_) {
        if (qstrcmp(key.label, label) == 0)
            return key;
    }
    // qFatal does not return, so an unknown label ends the test program and no reference is needed
    // here.
    qFatal("no test key %s", label);
}

GpgTestHome::GpgTestHome(Keys keys)
{
    const QString folder = makeShortFolder();
    if (folder.isEmpty()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    // Set before the remaining steps, so that the destructor also clears up after a constructor
    // that gave up early. A folder "/tmp/vlg.a1B2c3" gives the home "/tmp/vlg.a1B2c3/GnuPG".
    folder_ = folder + QLatin1Char('/');
    const QString gpg = gpgProgram();
    if (gpg.isEmpty()) {
        error_ = QStringLiteral("gpg is not installed");
        return;
    }
    if (keys == Keys::TestKeys) {
        const GpgTestKeys* made = GpgTestKeys::get();
        if (!made) {
            error_ = QStringLiteral("the test keys could not be made");
            return;
        }
        if (!copyHome(made->templateHome(), home())) {
            error_ = QStringLiteral("the test home could not be copied");
            return;
        }
    } else {
        // An empty home needs the owner-only rights and the agent setting made by hand; a copied
        // one gets the rights from copyHome and the setting from the template.
        QDir().mkpath(home());
        QFile::setPermissions(home(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        QFile conf(home() + QStringLiteral("/gpg-agent.conf"));
        if (conf.open(QIODevice::WriteOnly))
            conf.write(kAgentConf);
    }
    QDir().mkpath(folder_ + QStringLiteral("System"));
    // ok_ turns true only here, at the last step; the earlier exits leave it false and set error_.
    ok_ = QFile::link(gpg, home() + QStringLiteral("/gpg"));
    if (!ok_)
        error_ = QStringLiteral("no link to gpg");
}

GpgTestHome::~GpgTestHome()
{
    // With an empty path, QDir means the current folder, and the removal below would delete the
    // working folder's contents.
    if (folder_.isEmpty())
        return;
    // The agent must be ended while its home still exists, since gpgconf finds it through that
    // folder.
    killAgent(home());
    QDir(folder_).removeRecursively();
}

} // namespace vl::test
