#include "wizard/nym_package.h"

#include "secure_memory.h"

#include <QStringList>
#include <algorithm>

namespace vl {

QByteArray withCrLf(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 32 + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text.at(i + 1) == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray keyGenerationParameters(const QString& name, const QString& email,
                                   const QString& passphrase, const QString& keyLength)
{
    const QString shown[] = {
        QStringLiteral("%echo"),
        QStringLiteral("%echo"),
        QStringLiteral("%echo *** Generating an RSA key and sub key ***"),
        QStringLiteral("%echo Keys have been generated when this window closes"),
        QStringLiteral("%echo Please wait for this window to close..."),
        QStringLiteral("%echo"),
        QStringLiteral("%echo"),
        QStringLiteral("%echo (Move mouse around within the DOS window while key is being "
                       "generated.)"),
        QStringLiteral("%echo"),
        QStringLiteral("%echo Name: ") + name,
        QStringLiteral("%echo Email: ") + email,
        QStringLiteral("%echo Key type: RSA"),
        QStringLiteral("%echo Subkey type: RSA"),
        QStringLiteral("%echo Key length: ") + keyLength,
        QStringLiteral("%echo Subkey length: ") + keyLength,
        QStringLiteral("%echo Key expires: Never"),
        QStringLiteral("%echo"),
        QStringLiteral("Key-Type: RSA"),
        QStringLiteral("Key-Length: ") + keyLength,
        QStringLiteral("Subkey-Type: RSA"),
        QStringLiteral("Subkey-Length: ") + keyLength,
        QStringLiteral("Name-Real: ") + name,
        QStringLiteral("Name-Email: ") + email,
        QStringLiteral("Expire-Date: 0"),
    };
    QByteArray before;
    for (const QString& line : shown)
        before += line.toUtf8() + "\r\n";
    const QByteArray after = "%commit\r\n%echo Public and secret keys have been generated!\r\n";

    // Built at its final size around the passphrase, so no reallocation leaves a copy behind.
    QByteArray secret = passphrase.toUtf8();
    static constexpr char label[] = "Passphrase: ";
    const qsizetype labelSize = sizeof label - 1;
    QByteArray text(before.size() + labelSize + secret.size() + 2 + after.size(), '\0');
    char* out = text.data();
    out = std::copy(before.cbegin(), before.cend(), out);
    out = std::copy(label, label + labelSize, out);
    out = std::copy(secret.cbegin(), secret.cend(), out);
    *out++ = '\r';
    *out++ = '\n';
    std::copy(after.cbegin(), after.cend(), out);
    wipe(secret);
    return text;
}

QByteArray nymPackageText(const QByteArray& publicKeyArmour, const QString& hSub)
{
    QByteArray key = withCrLf(publicKeyArmour);
    if (!key.isEmpty() && !key.endsWith("\r\n"))
        key += "\r\n";
    // Built at its final size around the hSub string, as the parameters are around the passphrase.
    QByteArray secret = hSub.toUtf8();
    static constexpr char label[] = "Hsub: ";
    const qsizetype labelSize = sizeof label - 1;
    QByteArray text(key.size() + labelSize + secret.size(), '\0');
    char* out = std::copy(key.cbegin(), key.cend(), text.data());
    out = std::copy(label, label + labelSize, out);
    std::copy(secret.cbegin(), secret.cend(), out);
    wipe(secret);
    return text;
}

QString nymConfigurationMessage(const QString& configAddress, const QString& encryptedArmour)
{
    QString message = QStringLiteral("To: ") + configAddress +
                      QStringLiteral("\r\nChain: *,*,*;copies=3;\r\nSubject: No Subject\r\n\r\n");
    QString body = encryptedArmour;
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = body.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    for (const QString& line : lines)
        message += line + QLatin1String("\r\n");
    return message;
}

QByteArray fillNymPlaceholder(const QByteArray& mintHeaders, const QString& name)
{
    QByteArray filled = mintHeaders;
    filled.replace("your-nym-name-here", name.toUtf8());
    return withCrLf(filled);
}

} // namespace vl
