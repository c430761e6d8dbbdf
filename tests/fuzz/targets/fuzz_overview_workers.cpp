// The streamed overview through its worker threads over any overview: the lines come in blocks
// of any size, and the outcomes that matter come back on the caller's thread exactly as a
// reading of the lines one after the other on that thread gives them, in order, none lost and
// none twice.
#include "line_block.h"
#include "news/overview_line.h"
#include "news/overview_line_workers.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A line matters when it has a number and a subject of the hSub's length, or no number at all
// (which ends a download's walk).
vl::OverviewLineWorkers::Outcome judge(std::string_view line)
{
    const vl::OverviewLine parsed = vl::parseOverviewNumberAndSubject(line);
    if (!parsed.number)
        return {0, 2};
    return {*parsed.number, parsed.subject.size() == 48 ? 1 : 0};
}

struct Seen
{
    std::string line;
    std::int64_t number;
    int kind;
    bool operator==(const Seen&) const = default;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first byte sets the block size, the second the number of threads.
    const std::size_t blockLines = std::size_t(data[0] % 17) + 1;
    const std::size_t threads = std::size_t(data[1] % 4) + 1;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::vector<Seen> expected;
    for (const std::string& line : lines) {
        const vl::OverviewLineWorkers::Outcome outcome = judge(line);
        if (outcome.kind != 0)
            expected.push_back({line, outcome.number, outcome.kind});
    }

    std::vector<Seen> seen;
    {
        vl::OverviewLineWorkers workers(
            judge,
            [&](std::string_view line, vl::OverviewLineWorkers::Outcome outcome) {
                seen.push_back({std::string(line), outcome.number, outcome.kind});
            },
            threads);
        vl::LineBlock block;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            block.append(lines[i]);
            if (block.size() == blockLines || i + 1 == lines.size()) {
                workers.queue(block);
                if (!block.empty())
                    __builtin_trap(); // the block is taken over whole
                workers.collectReady();
            }
        }
        workers.collectAll();
    }
    if (seen != expected)
        __builtin_trap();
    return 0;
}
