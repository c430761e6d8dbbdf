#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vl {

// A run of whole lines of a dot-terminated list, each without its line end and with one "."
// removed from lines that began "..". The connection fills a block straight from the bytes it
// received, so a block costs no copy of its lines; whoever it is handed to may keep it (by
// swapping it with a block it has finished with) and read it on another thread.
class LineBlock
{
public:
    LineBlock() = default;
    LineBlock(const LineBlock&) = delete;
    LineBlock& operator=(const LineBlock&) = delete;
    LineBlock(LineBlock&&) noexcept = default;
    LineBlock& operator=(LineBlock&&) noexcept = default;

    std::size_t size() const { return m_lines.size(); }
    bool empty() const { return m_lines.empty(); }
    std::string_view line(std::size_t index) const
    {
        const Span& s = m_lines[index];
        return {m_bytes.data() + s.begin, s.size};
    }
    std::string_view back() const { return line(size() - 1); }

    // A copy of line as the next line.
    void append(std::string_view line);
    // No lines; the storage is kept for the next ones.
    void clear() { m_lines.clear(); }

private:
    friend class TcpConnection;

    struct Span
    {
        std::size_t begin;
        std::size_t size;
    };

    std::vector<char> m_bytes;
    std::vector<Span> m_lines;
};

} // namespace vl
