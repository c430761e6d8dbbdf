#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vl::test {

// A key of the test key set.
struct TestKey
{
    const char* label;
    const char* userId;
    bool secret;            // its secret key stays in the home
    const char* passphrase; // empty: none
    QString fingerprint;    // filled once the key is made
    QString keyId8() const { return fingerprint.right(8); }
};

// The passphrase of the user's key "Vesper User <vesper@example.org>".
inline constexpr char kUserPassphrase[] = "correct horse 7";

// The test keys, made with real gpg the first time a test asks for them and then kept in the
// build tree as a template home; every test works on a copy of it (GpgTestHome). In listing
// order:
//   user      "Vesper User <vesper@example.org>"          secret, kUserPassphrase
//   dotted    "Bob.Brown <bob.brown@example.net>"         public
//   amp       "Carol & Co <carol@example.net>"            public
//   noaddr    "NoAddress Key"                             public (no "<" in the user ID)
//   longa     "Theodora Quincy-Marlowe A <tqa@example.net>" public (25-character name)
//   longb     "Theodora Quincy-Marlowe B <tqb@example.net>" public (same first 20 characters)
//   userpub   "Vesper User <vesper.old@example.org>"      public (the user's name again)
//   twin1     "Twin Name <twin1@example.org>"             secret, no passphrase
//   twin2     "Twin Name <twin2@example.org>"             secret, no passphrase
// Each has an ed25519 primary key and a cv25519 encryption subkey.
class GpgTestKeys
{
public:
    // Null when gpg is missing or the keys could not be made (the test should then skip).
    static const GpgTestKeys* get();
    const TestKey& key(const char* label) const;
    const QList<TestKey>& keys() const { return keys_; }
    const QString& templateHome() const { return template_; }

private:
    QList<TestKey> keys_;
    QString template_;
};

// A throwaway program folder with a short path (the agent's socket lies in the home):
// P/GnuPG holds a copy of the test keys' home (or an empty home) and the link P/GnuPG/gpg to the
// system's gpg; P/System exists. The destructor ends the home's agent and removes everything.
class GpgTestHome
{
public:
    enum class Keys
    {
        TestKeys,
        None,
    };
    explicit GpgTestHome(Keys keys = Keys::TestKeys);
    ~GpgTestHome();
    GpgTestHome(const GpgTestHome&) = delete;
    GpgTestHome& operator=(const GpgTestHome&) = delete;

    bool ok() const { return ok_; }
    // Ends in "/".
    const QString& programFolder() const { return folder_; }
    QString home() const { return folder_ + QStringLiteral("GnuPG"); }
    // Why the home could not be made.
    const QString& error() const { return error_; }

private:
    QString folder_;
    QString error_;
    bool ok_ = false;
};

// Runs gpg on the home with the arguments (and, when given, the passphrase on standard input);
// its standard output, or an empty text when it failed.
QByteArray runTestGpg(const QString& home, const QStringList& arguments,
                      const std::optional<QString>& passphrase = std::nullopt);

// Runs gpg on the home with the input on standard input; its standard output, whatever gpg's
// exit.
QByteArray gpgWithInput(const QString& home, const QStringList& arguments,
                        const QByteArray& input = {});

// Whether a gpg-agent serves the home now; asking starts none.
bool agentRunning(const QString& home);

} // namespace vl::test
