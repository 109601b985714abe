/*
 * Runs file sizes through the formatter in its two unit ranges, comparing the text row by row with
 * the byte count added to a failure message.
 */
#include "foundation/ByteCountText.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteCountText, DecimalUnitsWithTheDesktopsPrecision) {
    // Decimals depend on the unit: none for KB, one for MB, two from GB up, with trailing zeros
    // dropped. So 999'960'000 would round to 1000.0 MB and becomes 1 GB.
    const std::pair<qint64, const char*> cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {340'200, "340 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"}, // would round to 1000 KB
        {1'234'567, "1.2 MB"},
        {12'000'000, "12 MB"},
        {999'960'000, "1 GB"},
        {1'234'567'890, "1.23 GB"},
        {5'000'000'000'000, "5 TB"},
        {-1500, "-2 KB"},
        {std::numeric_limits<qint64>::max(), "9.22 EB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(vesk::formatFileByteCount(bytes), text) << bytes;
}

// The estimate's variant: never bytes, never past gigabytes.
TEST(ByteCountText, KilobytesToGigabytesOnly) {
    // One byte would round to 0 KB but shows as 1 KB; only zero reads as Zero KB.
    const std::pair<qint64, const char*> cases[] = {
        {0, "Zero KB"},
        {1, "1 KB"},
        {999, "1 KB"},
        {1'234'567, "1.2 MB"},
        {1'234'567'890, "1.23 GB"},
        {5'000'000'000'000, "5000 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(vesk::formatFileByteCount(bytes, vesk::ByteCountUnits::kilobytesToGigabytes), text) << bytes;
}

} // namespace
