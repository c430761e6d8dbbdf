#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <functional>

namespace vl {

// Recognises the articles addressed to the user. An hSub is 48 characters: 16 hexadecimal
// digits of an 8-byte vector (either case), then the first 16 bytes of SHA-256 over the vector
// bytes followed by the trimmed secret subject (UTF-8), as 32 lower-case hexadecimal digits.
//
// A check tests many subjects against one secret subject: its trimmed bytes are prepared once
// and kept, together with a copy of the text they came from, until the text passed in differs
// or forgetSecretSubject() drops them. Both copies are wiped when dropped.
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
    const QByteArray& preparedSecret(const QString& secretSubject);

    QString m_hSubIV;
    QString m_secretText;
    QByteArray m_secretBytes;
};

} // namespace vl
