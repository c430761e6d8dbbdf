/*
 * Tests whether a 48-character subject was made from a shared secret. Its first 16 characters are
 * hex for 8 bytes; SHA-256 runs over those bytes and the trimmed secret, and the first half of the
 * digest, in hex, must equal the other 32 characters. hSubMatches keeps the 16-character prefix in
 * m_hSubIV, where GeneratedSubject reads it, so it has to be set before that call.
 */
#include "hsub.h"

#include "secure_memory.h"
#include "sha256.h"

#include <array>
#include <exception>

namespace vl {

namespace {

constexpr qsizetype hSubLength = 48;
constexpr qsizetype vectorLength = 16;

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Only codes 0 to 32 count as blanks here, not every Unicode space.
QStringView trimmedControls(QStringView text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

bool HSubTest::ChkForValidMessages(const QString& subject, const QString& secretSubject,
                                   const TrialDecryption& decryptOnlyTrial)
{
    if (decryptOnlyTrial)
        return decryptOnlyTrial();
    // A standard exception during the test counts as no match and does not reach the caller.
    try {
        return hSubMatches(subject, secretSubject);
    } catch (const std::exception&) {
        return false;
    }
}

bool HSubTest::hSubMatches(const QString& subject, const QString& secretSubject)
{
    if (subject.size() != hSubLength)
        return false;
    m_hSubIV = subject.left(vectorLength);

    QByteArray secret = trimmedControls(secretSubject).toUtf8();
    QByteArray data;
    // Room for the 8 prefix bytes and the secret, so appending does not reallocate and leave part
    // of the secret in freed memory.
    data.reserve(vectorLength / 2 + secret.size());
    for (qsizetype k = 0; k < vectorLength; k += 2) {
        const int high = hexDigit(m_hSubIV[k]);
        const int low = hexDigit(m_hSubIV[k + 1]);
        if (high < 0 || low < 0) {
            wipe(secret);
            wipe(data);
            return false;
        }
        data.append(static_cast<char>(high * 16 + low));
    }
    data.append(secret);
    wipe(secret);
    const QString expected = GeneratedSubject(data);
    wipe(data);
    // The prefix is copied as received while the digest part is lower-case, so upper-case hex can
    // match in the first 16 characters but not after them.
    return subject == expected;
}

QString HSubTest::GeneratedSubject(const QByteArray& data) const
{
    std::array<std::uint8_t, TDCP_sha256::DigestBytes> digest{};
    {
        TDCP_sha256 hash;
        hash.HashStart();
        hash.HashAddString(
            std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
        hash.HashFinish(digest.data());
    }
    static constexpr char digits[] = "0123456789abcdef";
    QString text = m_hSubIV;
    text.reserve(m_hSubIV.size() + 32);
    for (std::size_t i = 0; i < 16; ++i) {
        text.append(QLatin1Char(digits[digest[i] >> 4]));
        text.append(QLatin1Char(digits[digest[i] & 15]));
    }
    secureWipe(digest.data(), digest.size());
    return text;
}

} // namespace vl
