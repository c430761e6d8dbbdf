#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vl {

// Raised when a digest is fed or finished without having been started.
class EDCP_hash : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The generic message-digest interface. The base class itself digests nothing: its class queries
// answer -1, an empty name, -1 and false, and its digest operations do nothing.
class TDCP_hash
{
public:
    TDCP_hash() = default;
    TDCP_hash(const TDCP_hash&) = delete;
    TDCP_hash& operator=(const TDCP_hash&) = delete;
    virtual ~TDCP_hash() = default;

    virtual std::int32_t HashClassId() const { return -1; }
    virtual std::string HashClassAlgorithm() const { return {}; }
    // Digest size in bits.
    virtual std::int32_t HashClassSize() const { return -1; }
    virtual bool HashTestVectors() const { return false; }

    virtual void HashStart() {}
    // Writes HashClassSize() / 8 bytes into digest.
    virtual void HashFinish(void* digest) { static_cast<void>(digest); }
    virtual void HashWipe() {}
    virtual void HashAdd(const void* buffer, std::uint32_t size)
    {
        static_cast<void>(buffer);
        static_cast<void>(size);
    }

    // The bytes of s as they stand, no terminator.
    void HashAddString(std::string_view s);

    bool HashStarted() const { return m_started; }

    // The class's own values; what is assigned to them is ignored.
    std::int32_t Id() const { return HashClassId(); }
    std::string Algorithm() const { return HashClassAlgorithm(); }
    std::int32_t HashSize() const { return HashClassSize(); }
    void SetId(std::int32_t) {}
    void SetAlgorithm(std::string_view) {}
    void SetHashSize(std::int32_t) {}

protected:
    bool m_started = false;
};

} // namespace vl
