/*
 * Builds the gpg command lines that sign or encrypt a text, and drives them from the work area.
 * Each text function fills a GpgRun and passes it to runOnText with the names of its two exchange
 * files, which must equal those in the arguments, since gpg reads one and writes the other. The
 * looping click functions read the text, obtain a passphrase where one is needed, run gpg and wipe
 * the passphrase; attemptEnded then shows the result and decides whether to go round again. The
 * plain copy saved before symmetric encryption is what ReturnOrigionalMsg1Click puts back.
 */
#include "gpg/clearsign_encrypt.h"

#include "secure_memory.h"

namespace vl {
namespace {

ExchangeResult runOnText(const WorkAreaGpgContext& context, const char* input, const char* output,
                         const QString& text, GpgRun run, GpgTask task)
{
    const ExchangeFiles files{context.folder, QLatin1String(input), QLatin1String(output)};
    return runThroughFiles(context.gpg, files, text, std::move(run), task);
}

// Ends an attempt: true when the loop is over (done, or a failure asking again cannot mend).
bool attemptEnded(WorkAreaGpgView& view, const ExchangeResult& result)
{
    switch (result.outcome) {
    case GpgOutcome::Succeeded:
        view.setWorkAreaText(result.text);
        return true;
    case GpgOutcome::PassphraseRefused:
        view.showInvalidPassphrase();
        return false;
    case GpgOutcome::Failed:
        view.errorBox(result.error);
        return true;
    }
    // Reached only by a value outside the enumeration; ending the loop is the choice that cannot
    // repeat for ever.
    return true;
}

} // namespace

ExchangeResult clearSignText(const WorkAreaGpgContext& context, const QString& text,
                             const QString& passphrase)
{
    GpgRun run;
    // "--yes" lets gpg overwrite an existing output file without a question. The file to sign
    // comes last, after the options.
    run.arguments = {QStringLiteral("--yes"),    QStringLiteral("--local-user"),
                     context.localUser,          QStringLiteral("--output"),
                     QStringLiteral("sign.sig"), QStringLiteral("--clearsign"),
                     QStringLiteral("sign.txt")};
    run.passphrase = passphrase;
    return runOnText(context, "sign.txt", "sign.sig", text, std::move(run), GpgTask::Sign);
}

ExchangeResult encryptText(const WorkAreaGpgContext& context, const QString& text,
                           const QString& recipient, const std::optional<QString>& signPassphrase)
{
    GpgRun run;
    run.arguments << QStringLiteral("--yes");
    // The test is on the optional, not on its text: an empty passphrase still signs, and only
    // nullopt leaves the signature out.
    if (signPassphrase)
        run.arguments << QStringLiteral("--local-user") << context.localUser;
    // A recipient missing from the key ring is not looked up on the network, which would tell
    // a key server or the recipient's domain whom the user writes to.
    run.arguments << QStringLiteral("--auto-key-locate") << QStringLiteral("local");
    // "--always-trust" makes gpg accept a recipient key whose validity was never established in
    // the key ring, instead of stopping to ask about it.
    run.arguments << QStringLiteral("--always-trust") << QStringLiteral("--armor")
                  << QStringLiteral("--output") << QStringLiteral("enc.gpg");
    if (signPassphrase)
        run.arguments << QStringLiteral("--sign");
    run.arguments << QStringLiteral("--encrypt") << QStringLiteral("--recipient")
                  << recipient.toLower() << QStringLiteral("plain.txt");
    // The other two builders leave this unset: their output has no packet encrypted to a public
    // key, so there is no recipient key id to hide.
    run.withThrowKeyIds = true;
    run.passphrase = signPassphrase;
    return runOnText(context, "plain.txt", "enc.gpg", text, std::move(run),
                     signPassphrase ? GpgTask::SignEncrypt : GpgTask::Encrypt);
}

ExchangeResult symmetricEncryptText(const WorkAreaGpgContext& context, const QString& text,
                                    const QString& passphrase)
{
    GpgRun run;
    run.arguments = {QStringLiteral("--yes"),   QStringLiteral("--output"),
                     QStringLiteral("sym.gpg"), QStringLiteral("--symmetric"),
                     QStringLiteral("--armor"), QStringLiteral("sym.txt")};
    run.passphrase = passphrase;
    return runOnText(context, "sym.txt", "sym.gpg", text, std::move(run), GpgTask::Encrypt);
}

void ClearsignMessageClick(WorkAreaGpgView& view, const ClientState& state,
                           const WorkAreaGpgContext& context)
{
    // Lives for one click: after a refusal the next pass asks for a passphrase, while a new click
    // tries the session passphrase again.
    bool retry = false;
    for (;;) {
        const QString text = view.workAreaText();
        if (text.isEmpty()) {
            view.notice(QLatin1String(kNoDataToSignText));
            return;
        }
        std::optional<QString> passphrase =
            attemptPassphrase(view, state, context.sessionPassphraseOn && !retry);
        if (!passphrase)
            return;
        const ExchangeResult result = clearSignText(context, text, *passphrase);
        // Wiped before the outcome is looked at, so that a return and another pass both leave it
        // wiped.
        wipe(*passphrase);
        if (attemptEnded(view, result))
            return;
        retry = true;
    }
}

void EncryptToClick(WorkAreaGpgView& view, const ClientState& state,
                    const WorkAreaGpgContext& context, bool sign)
{
    for (;;) {
        const QString text = view.workAreaText();
        if (text.isEmpty()) {
            view.notice(QLatin1String(kNoDataToEncryptText));
            return;
        }
        if (!view.ask(QLatin1String(kEncryptQuestionText), QString(), QString()))
            return;
        // Stays nullopt without sign, which encryptText takes as a request for an unsigned
        // message.
        std::optional<QString> passphrase;
        if (sign) {
            if (context.sessionPassphraseOn)
                passphrase = state.SessionPassphrase;
            else if (!(passphrase = attemptPassphrase(view, state, false)))
                return;
        }
        const ExchangeResult result =
            encryptText(context, text, state.EncryptRecipient, passphrase);
        if (passphrase)
            wipe(*passphrase);
        if (attemptEnded(view, result))
            return;
    }
}

void SymmetricEncryptClick(WorkAreaGpgView& view, const WorkAreaGpgContext& context)
{
    for (;;) {
        const QString text = view.workAreaText();
        if (text.isEmpty()) {
            view.notice(QLatin1String(kNoDataToEncryptText));
            return;
        }
        if (!view.ask(QLatin1String(kSymmetricQuestionText), QString(), QString()))
            return;
        QString error;
        // The copy must be saved before gpg runs, because success replaces the work area's text. A
        // text that is already a message skips the save, so encrypting twice keeps the earlier
        // plain copy. If saving fails, nothing is encrypted.
        if (!firstLineHoldsPgpMessage(text) && !saveWorkAreaCopy(text, &error)) {
            view.errorBox(error);
            return;
        }
        QString entered;
        if (!view.askPassphrase(QLatin1String(kEnterPassphraseText), QString(), QString(),
                                entered)) {
            wipe(entered);
            return;
        }
        const ExchangeResult result = symmetricEncryptText(context, text, entered);
        wipe(entered);
        if (attemptEnded(view, result))
            return;
    }
}

void ReturnOrigionalMsg1Click(WorkAreaGpgView& view)
{
    QString error;
    // No text and no error means there was no copy to give back, and the command ends silently.
    if (std::optional<QString> text = takeWorkAreaCopy(&error)) {
        view.setWorkAreaText(*text);
        wipe(*text);
    } else if (!error.isEmpty())
        view.errorBox(error);
}

} // namespace vl
