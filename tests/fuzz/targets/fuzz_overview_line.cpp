// One line of the article overview, as the check splits and judges it.
#include "news/overview_line.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const vl::OverviewLine parsed = vl::parseOverviewLine(line);
    // The fields are views into the line itself.
    for (const std::string_view field : {parsed.subject, parsed.date})
        if (!field.empty() &&
            (field.data() < line.data() || field.data() + field.size() > line.data() + line.size()))
            __builtin_trap();
    for (const std::int64_t limit : {std::int64_t(0), std::int64_t(1), INT64_MAX})
        static_cast<void>(vl::exceedsLengthLimit(parsed, limit));
    static_cast<void>(vl::trimControls(line));
    return 0;
}
