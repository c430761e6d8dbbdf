#include "line_block.h"

namespace vl {

void LineBlock::append(std::string_view line)
{
    // Where the last line ends: the storage may hold older bytes beyond it.
    const std::size_t at = m_lines.empty() ? 0 : m_lines.back().begin + m_lines.back().size;
    if (m_bytes.size() < at + line.size())
        m_bytes.resize(at + line.size());
    line.copy(m_bytes.data() + at, line.size());
    m_lines.push_back({at, line.size()});
}

} // namespace vl
