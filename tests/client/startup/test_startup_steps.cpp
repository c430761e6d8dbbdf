/*
 * Runs restoreWatermark over a table of saved texts and compares the text and number it gives
 * back.
 */
#include "startup/startup_steps.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(RestoreWatermark, DecimalDigitsOnlyElseZero)
{
    const struct
    {
        const char* saved;
        const char* text;
        std::int64_t value;
    } cases[] = {
        {"12345", "12345", 12345},
        {" 777\t", "777", 777},
        {"9223372036854775807", "9223372036854775807", 9223372036854775807},
        {"", "0", 0},
        {"-5", "0", 0},
        {"+5", "0", 0},
        {"12 34", "0", 0},
        {"9223372036854775808", "0", 0},
    };
    for (const auto& c : cases) {
        const RestoredWatermark restored = restoreWatermark(QString::fromLatin1(c.saved));
        EXPECT_EQ(restored.text, QLatin1String(c.text)) << c.saved;
        EXPECT_EQ(restored.value, c.value) << c.saved;
    }
}

} // namespace
} // namespace vl
