/*
 * Builds the texts that the nym set-up hands to gpg and to the mixer, computing each from its
 * arguments alone. The two texts that carry a secret, the key parameters and the package, prepare
 * everything around it first and join the secret in as the last step through secretBetween. Line
 * ends matter to the readers of these texts, so material from files passes through withCrLf before
 * it is used.
 */
#include "wizard/nym_package.h"

#include "mixmaster/work_area_lines.h"
#include "secure_memory.h"

#include <QStringList>

namespace vl {

QByteArray withCrLf(const QByteArray& text)
{
    QByteArray out;
    // The reserve allows one added byte for every 32 of input, so 640 bytes reserve 662. It is
    // only a starting capacity: text with shorter lines makes the buffer grow.
    out.reserve(text.size() + text.size() / 32 + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // A CR takes an LF right behind it along, so "a\r\nb" stays four bytes while "a\rb" grows
        // from three to four. Running the function on its own result therefore changes nothing.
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
    // The "%echo" lines are what gpg prints for the user to read, and the parameters proper begin
    // at "Key-Type". Name and address go in unescaped, so a line break in either would start a new
    // parameter line.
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
    before += "Passphrase: ";
    // gpg creates the key at "%commit", so the closing "%echo" comes after the work.
    return secretBetween(before, passphrase,
                         "\r\n%commit\r\n%echo Public and secret keys have been generated!\r\n");
}

QByteArray nymPackageText(const QByteArray& publicKeyArmour, const QString& hSub)
{
    QByteArray key = withCrLf(publicKeyArmour);
    // An empty key gets no line break, so the text then begins directly with "Hsub: ".
    if (!key.isEmpty() && !key.endsWith("\r\n"))
        key += "\r\n";
    key += "Hsub: ";
    return secretBetween(key, hSub, {});
}

QString nymConfigurationMessage(const QString& configAddress, const QString& encryptedArmour)
{
    // The empty string at the end of the list becomes the blank line that separates the headers
    // from the body.
    QStringList lines = {QStringLiteral("To: ") + configAddress,
                         QStringLiteral("Chain: *,*,*;copies=3;"),
                         QStringLiteral("Subject: No Subject"), QString()};
    addLines(lines, encryptedArmour);
    return lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n");
}

QByteArray fillNymPlaceholder(const QByteArray& mintHeaders, const QString& name)
{
    QByteArray filled = mintHeaders;
    filled.replace("your-nym-name-here", name.toUtf8());
    return withCrLf(filled);
}

} // namespace vl
