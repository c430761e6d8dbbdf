#include "news/hsub.h"

#include "secure_memory.h"
#include "sha256.h"

#include <array>
#include <cstring>
#include <exception>

namespace vl {

namespace {

constexpr qsizetype hSubLength = qsizetype(kHSubLength);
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

// The value of each byte as a hexadecimal digit of either case, -1 for any other byte.
constexpr std::array<std::int8_t, 256> hexValues = [] {
    std::array<std::int8_t, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[std::size_t(c)] = std::int8_t(c >= '0' && c <= '9'   ? c - '0'
                                             : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                    : -1);
    return values;
}();

// Each byte as its two lower-case hexadecimal digits.
constexpr std::array<std::array<char, 2>, 256> lowerHexPairs = [] {
    std::array<std::array<char, 2>, 256> pairs{};
    for (std::size_t b = 0; b < 256; ++b)
        pairs[b] = {hexDigits[b >> 4], hexDigits[b & 15]};
    return pairs;
}();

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

HSubMatcher::HSubMatcher(const QString& secretSubject)
{
    QByteArray secret = trimmedControls(secretSubject).toUtf8();
    // The message and its pad of FIPS 180-4 section 5.1.1: a 1 bit, zeros, then the length in
    // bits as 64 bits, most significant byte first, filling the last block.
    const std::size_t length = vectorLength / 2 + std::size_t(secret.size());
    m_blocks.assign((length + 1 + 8 + 63) / 64 * 64, 0);
    std::memcpy(m_blocks.data() + vectorLength / 2, secret.constData(), std::size_t(secret.size()));
    wipe(secret);
    m_blocks[length] = 0x80;
    const std::uint64_t bits = std::uint64_t(length) * 8;
    for (std::size_t i = 0; i < 8; ++i)
        m_blocks[m_blocks.size() - 1 - i] = std::uint8_t(bits >> (8 * i));
}

HSubMatcher::~HSubMatcher()
{
    secureWipe(m_blocks.data(), m_blocks.size());
}

bool HSubMatcher::matches(std::string_view subject) const
{
    if (subject.size() != std::size_t(hSubLength))
        return false;
    const auto* text = reinterpret_cast<const unsigned char*>(subject.data());
    // The first block is the only one the vector changes: it is written in a copy of its own,
    // so that tests on several threads share the prepared blocks.
    std::array<std::uint8_t, 64> first;
    std::memcpy(first.data(), m_blocks.data(), first.size());
    for (std::size_t k = 0; k < std::size_t(vectorLength) / 2; ++k) {
        const int high = hexValues[text[2 * k]];
        const int low = hexValues[text[2 * k + 1]];
        if ((high | low) < 0) {
            secureWipe(first.data(), first.size());
            return false;
        }
        first[k] = std::uint8_t(high * 16 + low);
    }
    std::array<std::uint32_t, 8> chain = kSha256InitialHash;
    sha256CompressBlocks(chain, first.data(), 1);
    secureWipe(first.data(), first.size());
    sha256CompressBlocks(chain, m_blocks.data() + 64, m_blocks.size() / 64 - 1);
    // The first 16 digest bytes as lower-case hexadecimal, against the subject as written, a
    // word (eight digits) at a time: nearly every subject differs in the first.
    bool same = true;
    for (std::size_t word = 0; word < 4 && same; ++word) {
        std::array<char, 8> expected;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& pair = lowerHexPairs[std::uint8_t(chain[word] >> (24 - 8 * i))];
            expected[2 * i] = pair[0];
            expected[2 * i + 1] = pair[1];
        }
        same = std::memcmp(expected.data(), text + vectorLength + 8 * word, 8) == 0;
    }
    secureWipe(chain.data(), sizeof chain);
    return same;
}

HSubTest::~HSubTest()
{
    forgetSecretSubject();
}

void HSubTest::forgetSecretSubject()
{
    wipe(m_secretText);
    m_matcher.reset();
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

HSubMatcher& HSubTest::preparedSecret(const QString& secretSubject)
{
    if (!m_matcher || secretSubject != m_secretText) {
        forgetSecretSubject();
        // An own copy: the caller's text may be shared with the field, which wiping must spare.
        m_secretText = QString(secretSubject.constData(), secretSubject.size());
        m_matcher = std::make_unique<HSubMatcher>(m_secretText);
    }
    return *m_matcher;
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
    // A character beyond Latin-1 is no hexadecimal digit and matches no digest digit.
    std::array<char, hSubLength> latin1;
    for (qsizetype i = 0; i < hSubLength; ++i) {
        const char16_t c = code(subject[i]);
        latin1[std::size_t(i)] = c <= 0xff ? char(c) : '?';
    }
    return preparedSecret(secretSubject).matches(std::string_view(latin1.data(), latin1.size()));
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
