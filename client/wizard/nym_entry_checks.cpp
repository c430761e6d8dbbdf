/*
 * Judges what the user types for a new nym: each refusal function tests its rules in order and
 * returns the box text of the first one broken, or an empty string. Nothing is kept between calls,
 * so the caller can ask again after a refusal. Later tests lean on earlier ones, as the length
 * tests make front() and back() valid.
 */
#include "wizard/nym_entry_checks.h"

#include "startup/param_file.h"

namespace vl {

namespace {

bool isEmailChar(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
        return true;
    static constexpr char16_t marks[] = u"!#$%&'*+-/=?^_`{|}~.@";
    for (char16_t m : marks) {
        // The literal's terminating zero is part of the array, so it is skipped; otherwise a
        // U+0000 in the text would match.
        if (m != 0 && m == u)
            return true;
    }
    return false;
}

} // namespace

bool ValidEmailChars(const QString& text, QString& invalidChar)
{
    invalidChar.clear();
    for (const QChar c : text) {
        if (!isEmailChar(c)) {
            invalidChar = QString(c);
            return false;
        }
    }
    return true;
}

bool FirstCharBlankOrDigit(const QString& text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    return first == QLatin1Char(' ') || (first >= QLatin1Char('0') && first <= QLatin1Char('9'));
}

// ValidEmailChars() lets "@" through, so it is refused separately afterwards. The order decides
// the text: " bob" fails as an invalid character before the first-position test, while "1bob"
// passes the character test and fails that one. A name under 3 characters returns with invalidChar
// untouched.
QString nymNameRefusal(const QString& name, QString& invalidChar)
{
    if (name.size() < 3)
        return QStringLiteral("C*Invalid email address, length < 3 characters.");
    if (!ValidEmailChars(name, invalidChar))
        return QStringLiteral("C*Invalid character in email address: ") + invalidChar;
    if (FirstCharBlankOrDigit(name))
        return QStringLiteral("C>Key name cannot have blank or numeric in first position.");
    if (name.contains(QLatin1Char('@'))) {
        invalidChar = QStringLiteral("@");
        return QStringLiteral("C*Invalid character in email address: @");
    }
    if (name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char('.')) ||
        name.contains(QLatin1String("..")))
        return QStringLiteral("C*Invalid email address, a dot at either end or doubled.");
    return {};
}

QString hSubRefusal(const QString& hSub)
{
    if (hSub.isEmpty() || hSub.size() > 64)
        return QStringLiteral("C*hSub string length > 64 or = 0.");
    if (hSub.front().unicode() <= ' ' || hSub.back().unicode() <= ' ')
        return QStringLiteral("C*hSub string cannot begin or end with a blank.");
    return {};
}

QString passphraseRefusal(const QString& passphrase)
{
    if (passphrase.size() < 7)
        return QStringLiteral("C*Passphrase string length < 7.");
    // gpg trims the value of its "Passphrase:" parameter line, and a line break would end it: the
    // new key would open with another passphrase than the one typed.
    if (passphrase.front().unicode() <= ' ' || passphrase.back().unicode() <= ' ')
        return QStringLiteral("C*Passphrase cannot begin or end with a blank.");
    // A break at either end is already caught by the blank test, since both codes lie below that
    // of a blank; this one finds those inside.
    if (passphrase.contains(QLatin1Char('\n')) || passphrase.contains(QLatin1Char('\r')))
        return QStringLiteral("C*Passphrase cannot hold a line break.");
    return {};
}

QString nymEmailAddress(const QString& name, const QString& nymServerDomain)
{
    return lowerAscii(name) + QLatin1Char('@') + nymServerDomain;
}

} // namespace vl
