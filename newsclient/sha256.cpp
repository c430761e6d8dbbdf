/*
 * Computes SHA-256 digests piece by piece: HashStart, then HashAdd as often as needed, then
 * HashFinish, which writes the digest and wipes the state. HashAdd counts the bits, keeps an
 * incomplete block in m_blockBuffer and sends full blocks to a compression function. That
 * function, portable or built on the x86 SHA instructions, is one choice for the whole process,
 * made at first use or by setSha256Compression. Both versions take and leave the chain words in
 * the same order, so a change between two calls does not disturb a digest under way.
 */
#include "sha256.h"

#include "cpu_features.h"

#include <atomic>
#include <cstring>
#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vl {

namespace {

// The portable code indexes this by round, and the SHA instructions load four entries at a time,
// so the order matters to both.
constexpr std::array<std::uint32_t, 64> roundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31; with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
constexpr std::uint32_t rotr(std::uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

std::uint32_t loadBigEndian(const std::uint8_t* p)
{
    // Each byte is widened before its shift, because a plain uint8_t becomes a signed int and a
    // byte of 0x80 or more would reach its sign bit. 61 62 63 80 gives 0x61626380.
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

// The compression function of FIPS 180-4 section 6.2.2, applied to count 64-byte blocks in turn.
// The message schedule is wiped before returning.
void compressPortable(std::uint32_t* chain, const std::uint8_t* blocks, std::size_t count)
{
    std::uint32_t w[64];
    for (; count > 0; --count, blocks += 64) {
        for (int t = 0; t < 16; ++t)
            w[t] = loadBigEndian(blocks + 4 * t);
        // Each word depends only on earlier ones: for t = 16 they are words 0, 1, 9 and 14. Sums
        // wrap modulo 2^32 as the algorithm requires.
        for (int t = 16; t < 64; ++t) {
            const std::uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
            const std::uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        std::uint32_t a = chain[0], b = chain[1], c = chain[2], d = chain[3];
        std::uint32_t e = chain[4], f = chain[5], g = chain[6], h = chain[7];
        // Eight rounds per pass with the working variables renamed instead of shifted.
        const auto round = [&w](std::uint32_t x, std::uint32_t y, std::uint32_t z,
                                std::uint32_t& dd, std::uint32_t u, std::uint32_t v,
                                std::uint32_t q, std::uint32_t& hh, int t) {
            // q ^ (u & (v ^ q)) takes the bit of v where u has a 1 and the bit of q where it has a
            // 0.
            const std::uint32_t t1 = hh + (rotr(u, 6) ^ rotr(u, 11) ^ rotr(u, 25)) +
                                     (q ^ (u & (v ^ q))) + roundConstants[t] + w[t];
            // The second part is the majority of x, y and z for each bit.
            const std::uint32_t t2 =
                (rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22)) + ((x & y) | (z & (x | y)));
            dd += t1;
            hh = t1 + t2;
        };
        for (int t = 0; t < 64; t += 8) {
            // Each call turns the argument list by one place. This one writes d and h, and the
            // next passes h first, as the new a, and d fifth, as the new e. After eight calls the
            // names are back in place, which is why the loop steps by 8.
            round(a, b, c, d, e, f, g, h, t);
            round(h, a, b, c, d, e, f, g, t + 1);
            round(g, h, a, b, c, d, e, f, t + 2);
            round(f, g, h, a, b, c, d, e, t + 3);
            round(e, f, g, h, a, b, c, d, t + 4);
            round(d, e, f, g, h, a, b, c, t + 5);
            round(c, d, e, f, g, h, a, b, t + 6);
            round(b, c, d, e, f, g, h, a, t + 7);
        }
        // Adding the chain from before the block makes the step hard to run backwards, and carries
        // the result into the next block.
        chain[0] += a;
        chain[1] += b;
        chain[2] += c;
        chain[3] += d;
        chain[4] += e;
        chain[5] += f;
        chain[6] += g;
        chain[7] += h;
    }
    explicit_bzero(w, sizeof(w));
}

#if defined(__x86_64__) || defined(__i386__)
#define VL_SHA256_X86 1

// The same compression through the SHA instructions. They keep the working variables as the
// pairs ABEF and CDGH and the schedule in four registers of four words each; sha256rnds2 does
// two rounds, so every group of four schedule words takes two of them.
__attribute__((target("sha,sse4.1"))) void
compressShaExtensions(std::uint32_t* chain, const std::uint8_t* blocks, std::size_t count)
{
    // Reverses the bytes within each 32-bit word: message words are big-endian, while x86 loads
    // them little-endian.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    const auto* words = chain;

    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4));
    // The chain is stored as a to h, but sha256rnds2 expects a, b, e, f in one register and c, d,
    // g, h in the other, with a and c in the highest lanes. The shuffles turn the lanes round,
    // then alignr and blend each join a half of one register to a half of the other.
    const __m128i badc = _mm_shuffle_epi32(dcba, 0xb1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
    __m128i abef = _mm_alignr_epi8(badc, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, badc, 0xf0);

    __m128i schedule[4];
    for (; count > 0; --count, blocks += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
#pragma GCC unroll 16
        for (int group = 0; group < 16; ++group) {
            // The four registers form a ring. From group 4 on, current still holds the oldest
            // words, W[t-16] to W[t-13], and is overwritten with the four new ones.
            __m128i& current = schedule[group % 4];
            if (group < 4) {
                current = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * group)),
                    byteSwap);
            } else {
                // W[t] = σ1(W[t-2]) + W[t-7] + σ0(W[t-15]) + W[t-16] for four t at once.
                const __m128i& previous = schedule[(group + 3) % 4];
                // Adds the σ0 terms to the oldest words. In group 4 these are words 0 to 3, and
                // the next register supplies word 4.
                __m128i next = _mm_sha256msg1_epu32(current, schedule[(group + 1) % 4]);
                // The words at t-7 straddle two registers: in group 4 they are words 9 to 12,
                // three from one and one from the other.
                next = _mm_add_epi32(next, _mm_alignr_epi8(previous, schedule[(group + 2) % 4], 4));
                // Adds the σ1 terms. The last two new words need the first two, which the
                // instruction works out itself.
                current = _mm_sha256msg2_epu32(next, previous);
            }
            __m128i withConstants =
                _mm_add_epi32(current, _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                           roundConstants.data() + 4 * group)));
            // The instruction returns the new ABEF, and the old ABEF becomes the new CDGH. The
            // result therefore goes into cdgh and the two variables trade roles until the second
            // call puts them back.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, withConstants);
            // sha256rnds2 reads only the two low lanes, so the upper pair is moved down for the
            // second two rounds.
            withConstants = _mm_shuffle_epi32(withConstants, 0x0e);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, withConstants);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    // Whatever of the schedule went to the stack goes, as in the portable code.
    explicit_bzero(schedule, sizeof(schedule));

    // Undoes the reordering made on entry, so that the chain is again stored as a to h for the
    // next call, whichever version serves it.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    dcba = _mm_blend_epi16(feba, dchg, 0xf0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain + 4), hgfe);
}
#endif

using CompressFunction = void (*)(std::uint32_t*, const std::uint8_t*, std::size_t);

// Does not ask whether the processor has the instructions. Callers must have checked, as
// bestCompression and setSha256Compression do, or the first block would stop on an illegal
// instruction.
CompressFunction compressionFunction(Sha256Compression compression)
{
#ifdef VL_SHA256_X86
    if (compression == Sha256Compression::ShaExtensions)
        return compressShaExtensions;
#else
    static_cast<void>(compression);
#endif
    return compressPortable;
}

Sha256Compression bestCompression()
{
    return sha256ShaExtensionsAvailable() ? Sha256Compression::ShaExtensions
                                          : Sha256Compression::Portable;
}

// Chosen at the first digest rather than at start-up, so that digests during static
// initialisation find it too. Threads racing for the first choice all store the same value.
std::atomic<CompressFunction> chosenCompression{nullptr};

CompressFunction compressFunction()
{
    // Relaxed order is enough: the pointer leads to code, and no other data is published with it.
    CompressFunction function = chosenCompression.load(std::memory_order_relaxed);
    if (!function) {
        function = compressionFunction(bestCompression());
        chosenCompression.store(function, std::memory_order_relaxed);
    }
    return function;
}

void compressBlocks(std::array<std::uint32_t, 8>& chain, const std::uint8_t* blocks,
                    std::size_t count)
{
    compressFunction()(chain.data(), blocks, count);
}

} // namespace

void sha256CompressBlocks(std::array<std::uint32_t, 8>& chain, const std::uint8_t* blocks,
                          std::size_t count)
{
    compressBlocks(chain, blocks, count);
}

bool sha256ShaExtensionsAvailable()
{
#ifdef VL_SHA256_X86
    // SSE4.1 is needed besides the SHA instructions because the reordering uses _mm_blend_epi16.
    return cpuFeatures().sha && cpuFeatures().sse41;
#else
    return false;
#endif
}

Sha256Compression sha256Compression()
{
    // Asking counts as first use: if nothing has been chosen yet, the choice is made here.
    return compressFunction() == compressPortable ? Sha256Compression::Portable
                                                  : Sha256Compression::ShaExtensions;
}

bool setSha256Compression(Sha256Compression compression)
{
    // A refusal leaves the present choice in force.
    if (compression == Sha256Compression::ShaExtensions && !sha256ShaExtensionsAvailable())
        return false;
    chosenCompression.store(compressionFunction(compression), std::memory_order_relaxed);
    return true;
}

TDCP_sha256::~TDCP_sha256()
{
    // HashFinish wipes by itself, so only a digest abandoned halfway is left to clear.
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
    // Drops any unfinished digest and zeroes the block buffer, whose zeros HashFinish uses as
    // padding.
    HashWipe();
    m_chainWords = kSha256InitialHash;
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
    // The shift to bits loses the top three bits of size, which go to the high word: 0x20000000
    // bytes add 0 to the low word and 1 to the high one.
    const std::uint32_t bits = size << 3;
    m_bitCountHigh += size >> 29;
    m_bitCountLow += bits;
    // A sum smaller than what was added has wrapped, so one is carried.
    if (m_bitCountLow < bits)
        ++m_bitCountHigh;

    const auto* in = static_cast<const std::uint8_t*>(buffer);
    // With 60 bytes held and 10 added, 4 complete the block and 6 stay for the buffer. Afterwards
    // either the buffer is empty or size is too small to fill it, so the whole-block step below
    // cannot overtake bytes still held.
    if (m_blockFill > 0 && size >= 64 - m_blockFill) {
        const std::uint32_t take = 64 - m_blockFill;
        std::memcpy(m_blockBuffer.data() + m_blockFill, in, take);
        in += take;
        size -= take;
        compressBlocks(m_chainWords, m_blockBuffer.data(), 1);
        m_blockFill = 0;
        // The next bytes may fill only part of the buffer, and HashFinish counts on zeros behind
        // them.
        explicit_bzero(m_blockBuffer.data(), m_blockBuffer.size());
    }
    // Whole blocks are compressed straight from the caller's bytes.
    if (size >= 64) {
        compressBlocks(m_chainWords, in, size / 64);
        in += size / 64 * 64;
        size %= 64;
    }
    // Besides saving work, this keeps the null pointer of an empty add away from memcpy.
    if (size > 0) {
        std::memcpy(m_blockBuffer.data() + m_blockFill, in, size);
        m_blockFill += size;
    }
}

void TDCP_sha256::HashFinish(void* digest)
{
    requireStarted();
    // The fill is at most 63 between calls, so there is room for the marker byte.
    m_blockBuffer[m_blockFill] = 0x80;
    // The bit count takes the last 8 bytes. With 55 bytes held the marker lands at index 55 and
    // the count still fits; with 56 it would be overwritten, so this block goes first and the
    // count follows in a block of zeros.
    if (m_blockFill >= 56) {
        compressBlocks(m_chainWords, m_blockBuffer.data(), 1);
        explicit_bzero(m_blockBuffer.data(), m_blockBuffer.size());
    }
    // The count covers the message without its padding, high word first: for "abc" the words are 0
    // and 24.
    storeBigEndian(m_blockBuffer.data() + 56, m_bitCountHigh);
    storeBigEndian(m_blockBuffer.data() + 60, m_bitCountLow);
    compressBlocks(m_chainWords, m_blockBuffer.data(), 1);

    auto* out = static_cast<std::uint8_t*>(digest);
    for (std::size_t i = 0; i < m_chainWords.size(); ++i)
        storeBigEndian(out + 4 * i, m_chainWords[i]);
    // Leaves the object not started, so another HashAdd raises until HashStart is called.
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
    // A separate object, so a digest under way in this one is not disturbed. The test covers
    // whichever compression is chosen at the time.
    TDCP_sha256 hash;
    const bool first = hash.Digest("abc") == abcDigest;
    // These 56 bytes leave no room for the bit count, so the path with an extra block is tested
    // too.
    const bool second =
        hash.Digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq") == twoBlockDigest;
    return first && second;
}

} // namespace vl
