/*
 * Runs one set of digest tests twice, once per compression function, comparing the class with
 * fixed digests, with libcrypto and with itself fed in pieces. The compression choice is a setting
 * outside the hash object, so the fixture sets it before a test and puts the earlier one back
 * afterwards; the test of the default choice relies on that. The remaining tests follow one object
 * through start, add, finish, wipe and destruction, and look at what stays in its memory.
 */
#include "sha256.h"

#include <array>
#include <gtest/gtest.h>
#include <new>
#include <openssl/sha.h>
#include <random>
#include <string>
#include <string_view>

namespace {

using vl::TDCP_sha256;

// The high half of each byte comes first, so 0xba gives 11 and 10, written "ba". Digits are
// lowercase to match the literals in the example table.
std::string hexOf(const std::array<std::uint8_t, 32>& digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : digest) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Takes the one-shot path on a fresh object with no HashStart before it, so tests can compare it
// with the start, add, finish sequence.
std::string ownDigest(const std::string& message)
{
    TDCP_sha256 hash;
    return hexOf(hash.Digest(message));
}

std::string libcryptoDigest(const std::string& message)
{
    std::array<std::uint8_t, 32> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data());
    return hexOf(digest);
}

// The generator is passed by reference so that successive calls continue its sequence; a copy
// would hand out the same bytes again. With the fixed seeds used below, a failing message comes
// back on the next run.
std::string randomBytes(std::mt19937& random, std::size_t size)
{
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Every digest test runs once per compression function, each selected explicitly.
class Sha256Digest : public testing::TestWithParam<vl::Sha256Compression>
{
protected:
    // A skip or a failed assertion here keeps the test body from running, but TearDown still runs,
    // so the earlier choice is restored in either case.
    void SetUp() override
    {
        if (GetParam() == vl::Sha256Compression::ShaExtensions &&
            !vl::sha256ShaExtensionsAvailable())
            GTEST_SKIP() << "this CPU has no SHA instructions";
        ASSERT_TRUE(vl::setSha256Compression(GetParam()));
        // Read back as well, since a setter that returned true without switching would let both
        // runs test the same function unnoticed.
        ASSERT_EQ(vl::sha256Compression(), GetParam());
    }
    void TearDown() override { vl::setSha256Compression(m_chosen); }

private:
    // Initialized when the fixture is constructed, before SetUp changes the setting, so it holds
    // the choice to restore.
    vl::Sha256Compression m_chosen = vl::sha256Compression();
};

INSTANTIATE_TEST_SUITE_P(Compression, Sha256Digest,
                         testing::Values(vl::Sha256Compression::Portable,
                                         vl::Sha256Compression::ShaExtensions),
                         [](const auto& info) {
                             // Becomes the last part of the test name, as in
                             // Compression/Sha256Digest.FipsExamples/Portable.
                             return info.param == vl::Sha256Compression::Portable ? "Portable"
                                                                                  : "ShaExtensions";
                         });

// The examples of FIPS 180-4 (NIST CSRC "SHA256.pdf" and the one-million-"a" message).
struct Vector
{
    std::string message;
    const char* digest;
};

TEST_P(Sha256Digest, FipsExamples)
{
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "m"
         "nopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Vector& v : vectors)
        EXPECT_EQ(ownDigest(v.message), v.digest) << "message of " << v.message.size() << " bytes";
}

TEST_P(Sha256Digest, PaddingBoundariesAgreeWithLibcrypto)
{
    // 55 bytes still take one block; from 56 the length spills into a second one; 119-120 do the
    // same one block later.
    std::mt19937 random(55);
    // Padding adds at least 9 bytes, a marker and an 8-byte length: 55 + 9 = 64 fills one block
    // exactly, 56 + 9 = 65 needs a second, and 119 and 120 give 128 and 129.
    for (const std::size_t size : {55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 119, 120}) {
        const std::string message = randomBytes(random, size);
        EXPECT_EQ(ownDigest(message), libcryptoDigest(message)) << size << " bytes";
    }
}

TEST_P(Sha256Digest, ChunkedFeedingEqualsOneAddAndLibcrypto)
{
    std::mt19937 random(180);
    for (int round = 0; round < 200; ++round) {
        // Sizes run from 0 to 1999. For an empty message the loop below never runs, so HashFinish
        // directly after HashStart has to give the digest of nothing.
        const std::string message = randomBytes(random, random() % 2000);
        TDCP_sha256 hash;
        hash.HashStart();
        std::size_t at = 0;
        while (at < message.size()) {
            // Pieces of 0 to 130 bytes: single bytes, pieces that cross block boundaries, whole
            // blocks and more.
            const std::size_t piece = std::min<std::size_t>(random() % 131, message.size() - at);
            hash.HashAdd(message.data() + at, static_cast<std::uint32_t>(piece));
            // A piece of 0 leaves the position alone and the loop draws again. The cap on the
            // piece keeps it inside the message: at 90 of 100 bytes, a draw of 57 adds 10.
            at += piece;
        }
        std::array<std::uint8_t, 32> chunked{};
        hash.HashFinish(chunked.data());
        // A mismatch here alone points at the buffering between adds; the libcrypto comparison
        // also catches an error that both ways of feeding share.
        EXPECT_EQ(hexOf(chunked), ownDigest(message)) << message.size() << " bytes";
        EXPECT_EQ(hexOf(chunked), libcryptoDigest(message)) << message.size() << " bytes";
    }
}

TEST_P(Sha256Digest, LongRandomMessagesAgreeWithLibcrypto)
{
    // Many whole blocks in one add: the compression runs over a run of blocks at once.
    std::mt19937 random(4096);
    // 64 * 17 + 5 leaves 5 bytes after 17 whole blocks, and 1000003 leaves 3 after 15625, so the
    // tail after a long run is covered too.
    for (const std::size_t size : {64 * 2, 64 * 17 + 5, 65536, 1000003}) {
        const std::string message = randomBytes(random, size);
        EXPECT_EQ(ownDigest(message), libcryptoDigest(message)) << size << " bytes";
    }
}

TEST(Sha256Choice, UsesTheShaInstructionsExactlyWhenTheCpuHasThem)
{
    EXPECT_EQ(vl::sha256Compression(), vl::sha256ShaExtensionsAvailable()
                                           ? vl::Sha256Compression::ShaExtensions
                                           : vl::Sha256Compression::Portable);
    if (!vl::sha256ShaExtensionsAvailable()) {
        // A refused request has to leave the current choice as it was, not just return false.
        EXPECT_FALSE(vl::setSha256Compression(vl::Sha256Compression::ShaExtensions));
        EXPECT_EQ(vl::sha256Compression(), vl::Sha256Compression::Portable);
    }
}

TEST(Sha256, FinishWipesTheStateAndEndsTheDigest)
{
    TDCP_sha256 hash;
    hash.HashStart();
    EXPECT_TRUE(hash.HashStarted());
    // At 57 bytes the text is shorter than a block, so it waits in the buffer until HashFinish,
    // which then needs a second block for the padding.
    hash.HashAddString("a secret subject that must not linger in the block buffer");
    std::array<std::uint8_t, 32> digest{};
    hash.HashFinish(digest.data());

    EXPECT_FALSE(hash.HashStarted());
    EXPECT_EQ(hash.BitCountHigh(), 0u);
    EXPECT_EQ(hash.BitCountLow(), 0u);
    EXPECT_EQ(hash.BlockFill(), 0u);
    for (const std::uint32_t word : hash.ChainWords())
        EXPECT_EQ(word, 0u);
    for (const std::uint8_t byte : hash.BlockBuffer())
        EXPECT_EQ(byte, 0u);
}

TEST(Sha256, DestroyingAStartedDigestWipesItsState)
{
    // The object's own storage, looked at once its destructor has run.
    alignas(TDCP_sha256) unsigned char storage[sizeof(TDCP_sha256)] = {};
    // Placement new keeps the storage alive after the explicit destructor call, so its bytes can
    // still be inspected. HashFinish is left out on purpose: the destructor alone must do the
    // wiping.
    auto* hash = new (storage) TDCP_sha256;
    hash->HashStart();
    const std::string secret = "a secret subject"; // shorter than a block: stays buffered
    hash->HashAddString(secret);
    hash->~TDCP_sha256();

    // The length is given explicitly because the storage holds zero bytes, at which a C string
    // search would stop.
    const std::string_view bytes(reinterpret_cast<const char*>(storage), sizeof storage);
    EXPECT_EQ(bytes.find(secret), std::string_view::npos);
    // The first initial chain word of SHA-256. No block has been compressed yet, so an unwiped
    // object would still hold it, in the machine's own byte order.
    const std::uint32_t firstChainWord = 0x6a09e667;
    EXPECT_EQ(bytes.find(std::string_view(reinterpret_cast<const char*>(&firstChainWord), 4)),
              std::string_view::npos);
}

TEST(Sha256, BytesAfterTheFillStayZero)
{
    TDCP_sha256 hash;
    hash.HashStart();
    hash.HashAddString(std::string(70, 'x')); // one block compressed, 6 bytes waiting
    EXPECT_EQ(hash.BlockFill(), 6u);
    // The bit count covers compressed and waiting bytes alike: 70 * 8 = 560.
    EXPECT_EQ(hash.BitCountLow(), 70u * 8);
    // Any of the first 64 bytes left behind in the buffer would show up as 'x' at positions 6 to
    // 63.
    for (std::size_t i = 6; i < 64; ++i)
        EXPECT_EQ(hash.BlockBuffer()[i], 0u) << i;
}

TEST(Sha256, UseWithoutStartRaisesHashNotInitialized)
{
    TDCP_sha256 hash;
    std::array<std::uint8_t, 32> digest{};
    // Only EDCP_hash is caught; an exception of another type leaves the lambda and fails the test.
    const auto expectNotInitialized = [](auto&& call, const char* what) {
        try {
            call();
            ADD_FAILURE() << what << " raised nothing";
        } catch (const vl::EDCP_hash& e) {
            EXPECT_STREQ(e.what(), "Hash not initialized") << what;
        }
    };
    expectNotInitialized([&] { hash.HashAdd("abc", 3); }, "add before start");
    // Adding nothing must raise too, so the check for a started digest cannot be skipped when the
    // size is 0.
    expectNotInitialized([&] { hash.HashAdd("", 0); }, "add of nothing before start");
    expectNotInitialized([&] { hash.HashAddString(""); }, "empty string before start");
    expectNotInitialized([&] { hash.HashFinish(digest.data()); }, "finish before start");

    hash.HashStart();
    hash.HashFinish(digest.data());
    expectNotInitialized([&] { hash.HashFinish(digest.data()); }, "second finish");

    // A finished object can be started again; HashWipe then ends the new digest just as HashFinish
    // ended the first.
    hash.HashStart();
    hash.HashAddString("abc");
    hash.HashWipe();
    expectNotInitialized([&] { hash.HashAddString("abc"); }, "add after wipe");
}

TEST(Sha256, ClassQueriesAndIgnoredProperties)
{
    TDCP_sha256 sha;
    EXPECT_TRUE(sha.HashTestVectors());
    // Each value differs from the one expected below, so a setter that stored its argument would
    // be noticed.
    sha.SetId(5);
    sha.SetAlgorithm("MD5");
    sha.SetHashSize(128);
    EXPECT_EQ(sha.Id(), 28);
    EXPECT_EQ(sha.Algorithm(), "SHA256");
    EXPECT_EQ(sha.HashSize(), 256);

    // The base class stands for no algorithm and answers with -1 and an empty name.
    vl::TDCP_hash base;
    EXPECT_FALSE(base.HashTestVectors());
    EXPECT_EQ(base.Id(), -1);
    EXPECT_EQ(base.Algorithm(), "");
    EXPECT_EQ(base.HashSize(), -1);
}

} // namespace
