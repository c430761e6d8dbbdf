#pragma once

#include "gpg/gpg_command.h"
#include "startup/client_state.h"
#include "startup/first_activation.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace vl {

// What the nym set-up asks of the main window.
class NymWizardHost
{
public:
    virtual ~NymWizardHost() = default;

    // The modal box, titled "Setup lorvik": kind 1, 2 or 21 with these captions (empty: "OK" and
    // "Cancel"). For kind 21 the entry shows the typed text when showTyped is set, else it starts
    // masked, and entered receives the text.
    virtual BoxAnswer box(int kind, const QString& message, const QString& first = {},
                          const QString& second = {}, bool showTyped = false,
                          QString* entered = nullptr) = 0;
    // The non-modal box, titled "Setup lorvik", with the single button "OK"; returns once it is
    // answered, the window usable meanwhile.
    virtual void nonModalBox(const QString& message) = 0;

    virtual QString workAreaText() const = 0;
    virtual void setWorkAreaText(const QString& text) = 0;
    virtual void setWorkAreaEditable(bool editable) = 0;
    // The status panel red with the caption and the progress bar hidden; hidden again.
    virtual void showStatus(const QString& caption) = 0;
    virtual void hideStatus() = 0;
    virtual void repaint() = 0;

    virtual void setStartupFailed() = 0;
    // The set-up succeeded: the secret subject and the key name into the Params fields, and "Use
    // user defined GnuPG paths" ticked as a click would tick it.
    virtual void acceptNym(const QString& name, const QString& hSub) = 0;
};

struct NymWizardSettings
{
    QString nymServerDomain;
    QString nymConfigAddress;
    QString keyLength = QStringLiteral("4096"); // a test may ask for a shorter key
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

// The settings as param.txt gives them.
NymWizardSettings nymWizardSettings(const ParamSettings& params);

// The GnuPG settings of every run of the set-up: P + "GnuPG/gpg" on the client's own home
// P + "GnuPG", with none of the client's other options, so the new key lands where the later
// runs look for it.
GpgSettings nymWizardGpgSettings();

// The notice of a set-up that cannot encrypt to the nym server: its key is not in the program's
// GnuPG home P + "GnuPG"; it names the home and the command that imports the key.
QString serverKeyMissingText(const QString& programFolder);

// Opens a nym account in one guided run: asks for the name, the hSub string and the passphrase,
// has gpg make the key pair, packages its public key with the hSub string, encrypts the package to
// the nym server's key, lets the user adjust the chain, refreshes the remailer statistics and
// mails the package through Mixmaster. The outcome reaches the caller through the host:
// setStartupFailed on a cancel or a failure, acceptNym on success.
class NymSetupWizard
{
public:
    NymSetupWizard(NymWizardHost& host, NymWizardSettings settings);
    // The passphrase and the hSub string are wiped however the run ended, an abandoned one too.
    ~NymSetupWizard();
    NymSetupWizard(const NymSetupWizard&) = delete;
    NymSetupWizard& operator=(const NymSetupWizard&) = delete;
    void run();

private:
    // The nym server's key of the trusted key file is in the program's own home; else the user
    // is told how to import it.
    bool serverKeyInRing();
    bool askQuestions();
    bool makeKeyPair();
    bool exportKey();
    bool packageForServer();
    void send();
    void sendFailed();
    // Tells the reason, fails the start-up and takes the new key pair out again.
    void fail(const QString& notice);
    // The new key pair by its fingerprint, with the exported key and its listing: no other key
    // is touched.
    void removeNewKeyPair();
    QString gpgPath(const char* name) const;

    NymWizardHost& host_;
    NymWizardSettings settings_;
    GpgSettings gpg_;
    QString name_;
    QString hSub_;
    QString passphrase_;
    QString fingerprint_;
    QString serverFingerprint_;
};

} // namespace vl
