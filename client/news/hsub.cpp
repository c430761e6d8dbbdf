#include "news/hsub.h"

#include "secure_memory.h"
#include "sha256.h"

#include <array>
#include <exception>

namespace vl {

namespace {

constexpr qsizetype hSubLength = 48;
constexpr qsizetype vectorLength = 16;
constexpr char hexDigits[] = "0123456789abcdef";

char16_t code(char c)
{
    return static_cast<unsigned char>(c);
}

char16_t code(QChar c)
{
    return c.unicode();
}

int hexDigit(char16_t u)
{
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

HSubTest::~HSubTest()
{
    forgetSecretSubject();
}

void HSubTest::forgetSecretSubject()
{
    wipe(m_secretText);
    wipe(m_secretBytes);
}

bool HSubTest::ChkForValidMessages(const QString& subject, const QString& secretSubject,
                                   const TrialDecryption& decryptOnlyTrial)
{
    if (decryptOnlyTrial)
        return decryptOnlyTrial();
    try {
        return hSubMatches(subject.constData(), subject.size(), secretSubject);
    } catch (const std::exception&) {
        return false;
    }
}

bool HSubTest::ChkForValidMessages(QLatin1String subject, const QString& secretSubject,
                                   const TrialDecryption& decryptOnlyTrial)
{
    if (decryptOnlyTrial)
        return decryptOnlyTrial();
    try {
        return hSubMatches(subject.data(), subject.size(), secretSubject);
    } catch (const std::exception&) {
        return false;
    }
}

const QByteArray& HSubTest::preparedSecret(const QString& secretSubject)
{
    // The empty text and its empty bytes are where a fresh or forgotten test starts.
    if (secretSubject != m_secretText) {
        forgetSecretSubject();
        // An own copy: the caller's text may be shared with the field, which wiping must spare.
        m_secretText = QString(secretSubject.constData(), secretSubject.size());
        m_secretBytes = trimmedControls(m_secretText).toUtf8();
    }
    return m_secretBytes;
}

template <typename Char>
bool HSubTest::hSubMatches(const Char* subject, qsizetype size, const QString& secretSubject)
{
    if (size != hSubLength)
        return false;
    // Written in place: after the first test this allocates only when a copy of the last
    // vector text is still held elsewhere.
    m_hSubIV.resize(vectorLength);
    QChar* vectorText = m_hSubIV.data();
    for (qsizetype i = 0; i < vectorLength; ++i)
        vectorText[i] = QChar(code(subject[i]));

    std::array<std::uint8_t, vectorLength / 2> vector{};
    for (qsizetype k = 0; k < vectorLength; k += 2) {
        const int high = hexDigit(code(subject[k]));
        const int low = hexDigit(code(subject[k + 1]));
        if (high < 0 || low < 0)
            return false;
        vector[std::size_t(k / 2)] = static_cast<std::uint8_t>(high * 16 + low);
    }

    const QByteArray& secret = preparedSecret(secretSubject);
    std::array<std::uint8_t, TDCP_sha256::DigestBytes> digest{};
    {
        // One hash object per test, wiped as it finishes.
        TDCP_sha256 hash;
        hash.HashStart();
        hash.HashAdd(vector.data(), vector.size());
        hash.HashAddString(
            std::string_view(secret.constData(), static_cast<std::size_t>(secret.size())));
        hash.HashFinish(digest.data());
    }
    // The digest text in lower case only, digit by digit against the subject as written.
    bool same = true;
    const Char* digestText = subject + vectorLength;
    for (std::size_t i = 0; i < 16; ++i) {
        same = same && code(digestText[2 * i]) == char16_t(hexDigits[digest[i] >> 4]) &&
               code(digestText[2 * i + 1]) == char16_t(hexDigits[digest[i] & 15]);
    }
    secureWipe(digest.data(), digest.size());
    return same;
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
    QString text = m_hSubIV;
    text.reserve(m_hSubIV.size() + 32);
    for (std::size_t i = 0; i < 16; ++i) {
        text.append(QLatin1Char(hexDigits[digest[i] >> 4]));
        text.append(QLatin1Char(hexDigits[digest[i] & 15]));
    }
    secureWipe(digest.data(), digest.size());
    return text;
}

} // namespace vl
