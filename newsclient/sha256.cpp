#include "sha256.h"

#include <cstring>
#include <string.h>

namespace vl {

namespace {

constexpr std::array<std::uint32_t, 64> roundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<std::uint32_t, 8> initialHash = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::uint32_t rotr(std::uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

std::uint32_t loadBigEndian(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

void storeBigEndian(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// The compression function of FIPS 180-4 section 6.2.2 on one 64-byte block. The schedule lives
// in the caller's storage, which wipes it when its digest step ends.
void compress(std::array<std::uint32_t, 8>& chain, const std::uint8_t* block, std::uint32_t* w)
{
    for (int t = 0; t < 16; ++t)
        w[t] = loadBigEndian(block + 4 * t);
    for (int t = 16; t < 64; ++t) {
        const std::uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const std::uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::uint32_t a = chain[0], b = chain[1], c = chain[2], d = chain[3];
    std::uint32_t e = chain[4], f = chain[5], g = chain[6], h = chain[7];
    // Eight rounds per pass with the working variables renamed instead of shifted.
    const auto round = [&w](std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t& dd,
                            std::uint32_t u, std::uint32_t v, std::uint32_t q, std::uint32_t& hh,
                            int t) {
        const std::uint32_t t1 = hh + (rotr(u, 6) ^ rotr(u, 11) ^ rotr(u, 25)) +
                                 (q ^ (u & (v ^ q))) + roundConstants[t] + w[t];
        const std::uint32_t t2 =
            (rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22)) + ((x & y) | (z & (x | y)));
        dd += t1;
        hh = t1 + t2;
    };
    for (int t = 0; t < 64; t += 8) {
        round(a, b, c, d, e, f, g, h, t);
        round(h, a, b, c, d, e, f, g, t + 1);
        round(g, h, a, b, c, d, e, f, t + 2);
        round(f, g, h, a, b, c, d, e, t + 3);
        round(e, f, g, h, a, b, c, d, t + 4);
        round(d, e, f, g, h, a, b, c, t + 5);
        round(c, d, e, f, g, h, a, b, t + 6);
        round(b, c, d, e, f, g, h, a, t + 7);
    }
    chain[0] += a;
    chain[1] += b;
    chain[2] += c;
    chain[3] += d;
    chain[4] += e;
    chain[5] += f;
    chain[6] += g;
    chain[7] += h;
}

} // namespace

TDCP_sha256::~TDCP_sha256()
{
    if (m_started)
        HashWipe();
}

void TDCP_sha256::requireStarted() const
{
    if (!m_started)
        throw EDCP_hash("Hash not initialized");
}

void TDCP_sha256::HashStart()
{
    HashWipe();
    m_chainWords = initialHash;
    m_started = true;
}

void TDCP_sha256::HashWipe()
{
    m_bitCountHigh = 0;
    m_bitCountLow = 0;
    m_blockFill = 0;
    explicit_bzero(m_blockBuffer.data(), m_blockBuffer.size());
    explicit_bzero(m_chainWords.data(), sizeof(m_chainWords));
    m_started = false;
}

void TDCP_sha256::HashAdd(const void* buffer, std::uint32_t size)
{
    requireStarted();
    const std::uint32_t bits = size << 3;
    m_bitCountHigh += size >> 29;
    m_bitCountLow += bits;
    if (m_bitCountLow < bits)
        ++m_bitCountHigh;

    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::uint32_t schedule[64];
    if (m_blockFill > 0 && size >= 64 - m_blockFill) {
        const std::uint32_t take = 64 - m_blockFill;
        std::memcpy(m_blockBuffer.data() + m_blockFill, in, take);
        in += take;
        size -= take;
        compress(m_chainWords, m_blockBuffer.data(), schedule);
        m_blockFill = 0;
        explicit_bzero(m_blockBuffer.data(), m_blockBuffer.size());
    }
    // Whole blocks are compressed straight from the caller's bytes.
    for (; size >= 64; in += 64, size -= 64)
        compress(m_chainWords, in, schedule);
    if (size > 0) {
        std::memcpy(m_blockBuffer.data() + m_blockFill, in, size);
        m_blockFill += size;
    }
    explicit_bzero(schedule, sizeof(schedule));
}

void TDCP_sha256::HashFinish(void* digest)
{
    requireStarted();
    std::uint32_t schedule[64];
    m_blockBuffer[m_blockFill] = 0x80;
    if (m_blockFill >= 56) {
        compress(m_chainWords, m_blockBuffer.data(), schedule);
        explicit_bzero(m_blockBuffer.data(), m_blockBuffer.size());
    }
    storeBigEndian(m_blockBuffer.data() + 56, m_bitCountHigh);
    storeBigEndian(m_blockBuffer.data() + 60, m_bitCountLow);
    compress(m_chainWords, m_blockBuffer.data(), schedule);
    explicit_bzero(schedule, sizeof(schedule));

    auto* out = static_cast<std::uint8_t*>(digest);
    for (std::size_t i = 0; i < m_chainWords.size(); ++i)
        storeBigEndian(out + 4 * i, m_chainWords[i]);
    HashWipe();
}

std::array<std::uint8_t, TDCP_sha256::DigestBytes> TDCP_sha256::Digest(std::string_view message)
{
    std::array<std::uint8_t, DigestBytes> digest{};
    HashStart();
    HashAddString(message);
    HashFinish(digest.data());
    return digest;
}

bool TDCP_sha256::HashTestVectors() const
{
    static constexpr std::array<std::uint8_t, DigestBytes> abcDigest = {
        0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
        0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
        0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
    static constexpr std::array<std::uint8_t, DigestBytes> twoBlockDigest = {
        0x24, 0x8d, 0x6a, 0x61, 0xd2, 0x06, 0x38, 0xb8, 0xe5, 0xc0, 0x26,
        0x93, 0x0c, 0x3e, 0x60, 0x39, 0xa3, 0x3c, 0xe4, 0x59, 0x64, 0xff,
        0x21, 0x67, 0xf6, 0xec, 0xed, 0xd4, 0x19, 0xdb, 0x06, 0xc1};
    TDCP_sha256 hash;
    const bool first = hash.Digest("abc") == abcDigest;
    const bool second =
        hash.Digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq") == twoBlockDigest;
    return first && second;
}

} // namespace vl
