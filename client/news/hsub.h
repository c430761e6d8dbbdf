#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace vl {

// An hSub is 48 characters long (see HSubTest).
inline constexpr std::size_t kHSubLength = 48;

// The hSub test of many subjects against one secret subject. The message that each digest
// covers (8 vector bytes, then the trimmed secret subject) is padded into its SHA-256 blocks once,
// when the matcher is made; a test writes only the vector bytes and compresses, so it allocates
// nothing and converts nothing. The padded secret is wiped when the matcher is destroyed.
class HSubMatcher
{
public:
    // secretSubject as its field holds it: trimmed here, its bytes taken as UTF-8.
    explicit HSubMatcher(const QString& secretSubject);
    HSubMatcher(const HSubMatcher&) = delete;
    HSubMatcher& operator=(const HSubMatcher&) = delete;
    ~HSubMatcher();

    // The hSub test of a subject (trimmed by the caller) in Latin-1, as an overview line carries
    // it; false for any subject that is not exactly an hSub of the secret. Never raises; safe to
    // call from several threads at once.
    bool matches(std::string_view subject) const;

private:
    std::vector<std::uint8_t> m_blocks;
};

// Recognises the articles addressed to the user. An hSub is 48 characters: 16 hexadecimal
// digits of an 8-byte vector (either case), then the first 16 bytes of SHA-256 over the vector
// bytes followed by the trimmed secret subject (UTF-8), as 32 lower-case hexadecimal digits.
//
// Many subjects are tested against one secret subject: it is prepared once (HSubMatcher) and
// kept, together with a copy of the text it came from, until the text passed in differs or
// forgetSecretSubject() drops them. Both are wiped when dropped.
class HSubTest
{
public:
    // The trial decryption of decrypt-only mode: true when the article's body decrypts.
    using TrialDecryption = std::function<bool()>;

    HSubTest() = default;
    HSubTest(const HSubTest&) = delete;
    HSubTest& operator=(const HSubTest&) = delete;
    ~HSubTest();

    // True when the article with this subject (trimmed by the caller) is taken as the user's.
    // Given a trial (decrypt-only mode), the subject is not looked at and the trial decides;
    // otherwise the hSub test runs, which reports nothing and raises nothing: any failure in it
    // gives false.
    bool ChkForValidMessages(const QString& subject, const QString& secretSubject,
                             const TrialDecryption& decryptOnlyTrial = {});
    // The same for a subject in Latin-1, as an overview line carries it, read in place.
    bool ChkForValidMessages(QLatin1String subject, const QString& secretSubject,
                             const TrialDecryption& decryptOnlyTrial = {});

    // HSubIV() followed by the lower-case hex of the first 16 bytes of SHA-256 over data.
    QString GeneratedSubject(const QByteArray& data) const;

    // The vector text of the subject tested last.
    const QString& HSubIV() const { return m_hSubIV; }

    // Wipes the prepared secret subject; the next test prepares it again.
    void forgetSecretSubject();

private:
    template <typename Char>
    bool hSubMatches(const Char* subject, qsizetype size, const QString& secretSubject);
    HSubMatcher& preparedSecret(const QString& secretSubject);

    QString m_hSubIV;
    QString m_secretText;
    std::unique_ptr<HSubMatcher> m_matcher;
};

} // namespace vl
