#pragma once

#include "hash.h"

#include <array>
#include <cstdint>

namespace vl {

// SHA-256 as FIPS 180-4 defines it. One instance serves one digest at a time; it allocates
// nothing, and its state is wiped when the digest ends and when the instance is destroyed.
class TDCP_sha256 final : public TDCP_hash
{
public:
    static constexpr std::int32_t ClassId = 28;
    static constexpr std::int32_t ClassSize = 256;
    static constexpr std::size_t DigestBytes = ClassSize / 8;

    TDCP_sha256() = default;
    ~TDCP_sha256() override;

    std::int32_t HashClassId() const override { return ClassId; }
    std::string HashClassAlgorithm() const override { return "SHA256"; }
    std::int32_t HashClassSize() const override { return ClassSize; }
    // Runs the two examples of FIPS 180 on a fresh instance.
    bool HashTestVectors() const override;

    void HashStart() override;
    void HashFinish(void* digest) override;
    void HashWipe() override;
    void HashAdd(const void* buffer, std::uint32_t size) override;

    std::array<std::uint8_t, DigestBytes> Digest(std::string_view message);

    // The digest state, readable so that its wiping can be seen.
    std::uint32_t BitCountHigh() const { return m_bitCountHigh; }
    std::uint32_t BitCountLow() const { return m_bitCountLow; }
    std::uint32_t BlockFill() const { return m_blockFill; }
    const std::array<std::uint32_t, 8>& ChainWords() const { return m_chainWords; }
    const std::array<std::uint8_t, 64>& BlockBuffer() const { return m_blockBuffer; }

private:
    void requireStarted() const;

    std::uint32_t m_bitCountHigh = 0;
    std::uint32_t m_bitCountLow = 0;
    std::uint32_t m_blockFill = 0;
    std::array<std::uint32_t, 8> m_chainWords{};
    std::array<std::uint8_t, 64> m_blockBuffer{};
};

// The initial hash value of FIPS 180-4 section 5.3.3.
inline constexpr std::array<std::uint32_t, 8> kSha256InitialHash = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// The compression of FIPS 180-4 applied to count whole 64-byte blocks in turn, for a caller that
// pads its own message: the hSub test digests millions of short messages that differ only in
// their first bytes, so it pads once and compresses the same blocks again and again. Whatever
// of the message schedule reaches memory is wiped before it returns.
void sha256CompressBlocks(std::array<std::uint32_t, 8>& chain, const std::uint8_t* blocks,
                          std::size_t count);

// The block compression behind every digest: the CPU's SHA instructions where it has them,
// portable code otherwise. Chosen once from the CPU; tests switch it to hold both to the same
// digests.
enum class Sha256Compression
{
    Portable,
    ShaExtensions
};

bool sha256ShaExtensionsAvailable();
Sha256Compression sha256Compression();
// Changes nothing and answers false when the CPU cannot run the compression asked for.
bool setSha256Compression(Sha256Compression compression);

} // namespace vl
