// hSub tests per second and SHA-256 throughput, each against libcrypto's SHA-256: the floor of
// one hSub test is libcrypto's EVP digest of the same 8 + n bytes.

#include "news/hsub.h"
#include "ratio_reporter.h"
#include "sha256.h"

#include <array>
#include <memory>
#include <openssl/evp.h>
#include <random>
#include <string>

namespace {

// libcrypto's SHA-256 at its fastest: the digest fetched once, one context reused.
class LibcryptoSha256
{
public:
    LibcryptoSha256() : m_md(EVP_MD_fetch(nullptr, "SHA256", nullptr)), m_ctx(EVP_MD_CTX_new()) {}
    ~LibcryptoSha256()
    {
        EVP_MD_CTX_free(m_ctx);
        EVP_MD_free(m_md);
    }
    LibcryptoSha256(const LibcryptoSha256&) = delete;
    LibcryptoSha256& operator=(const LibcryptoSha256&) = delete;

    void digest(const void* data, std::size_t size, unsigned char* out)
    {
        EVP_DigestInit_ex(m_ctx, m_md, nullptr);
        EVP_DigestUpdate(m_ctx, data, size);
        EVP_DigestFinal_ex(m_ctx, out, nullptr);
    }

private:
    EVP_MD* m_md;
    EVP_MD_CTX* m_ctx;
};

const QString secret = QStringLiteral("my secret subject");
// An hSub of secret (see the tests) and the bytes its digest covers.
const QString subject = QStringLiteral("0123456789abcdefa8387de42fde3d672195532231477ae7");

QByteArray hSubData()
{
    return QByteArray::fromHex("0123456789abcdef") + secret.toUtf8();
}

void HSubTest(benchmark::State& state)
{
    vl::HSubTest test;
    for (auto _ : state)
        benchmark::DoNotOptimize(test.ChkForValidMessages(subject, secret));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HSubTest);

// The same test on the subject as the overview carries it, in Latin-1.
void HSubTestLatin1(benchmark::State& state)
{
    vl::HSubTest test;
    const QByteArray latin1 = subject.toLatin1();
    const QLatin1String view(latin1.constData(), latin1.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(test.ChkForValidMessages(view, secret));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HSubTestLatin1);

// The test as the check runs it: the secret prepared once, the subject read in place.
void HSubMatcherTest(benchmark::State& state)
{
    vl::HSubMatcher matcher(secret);
    const QByteArray latin1 = subject.toLatin1();
    const std::string_view view(latin1.constData(), std::size_t(latin1.size()));
    if (!matcher.matches(view))
        state.SkipWithError("the subject does not match");
    for (auto _ : state)
        benchmark::DoNotOptimize(matcher.matches(view));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HSubMatcherTest);

// The digest alone that one hSub test needs, computed by libcrypto.
void HSubDigestLibcrypto(benchmark::State& state)
{
    const QByteArray data = hSubData();
    LibcryptoSha256 sha;
    std::array<unsigned char, 32> digest{};
    for (auto _ : state) {
        sha.digest(data.constData(), static_cast<std::size_t>(data.size()), digest.data());
        benchmark::DoNotOptimize(digest);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HSubDigestLibcrypto);

std::string randomBuffer(std::size_t size)
{
    std::mt19937 random(256);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

void Sha256Own(benchmark::State& state)
{
    const std::string buffer = randomBuffer(static_cast<std::size_t>(state.range(0)));
    vl::TDCP_sha256 hash;
    for (auto _ : state)
        benchmark::DoNotOptimize(hash.Digest(buffer));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Sha256Own)->Arg(64 * 1024);

void Sha256Libcrypto(benchmark::State& state)
{
    const std::string buffer = randomBuffer(static_cast<std::size_t>(state.range(0)));
    LibcryptoSha256 sha;
    std::array<unsigned char, 32> digest{};
    for (auto _ : state) {
        sha.digest(buffer.data(), buffer.size(), digest.data());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Sha256Libcrypto)->Arg(64 * 1024);

} // namespace

int main(int argc, char** argv)
{
    return vl::bench::runWithRatios(argc, argv,
                                    {{"HSubMatcherTest", "HSubDigestLibcrypto"},
                                     {"HSubTest", "HSubDigestLibcrypto"},
                                     {"HSubTestLatin1", "HSubDigestLibcrypto"},
                                     {"Sha256Own/65536", "Sha256Libcrypto/65536"}});
}
