/*
 * Checks the sine table at fixed entries and its shape from entry 0 up to 65536 at entry 64.
 */
#include "core/data/sine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SineTableTest, KnownEntries) {
    const std::vector<std::pair<int, int32_t>> entries = {
        {0, 0}, {1, 1608}, {3, 4821}, {16, 25079}, {23, 35061}, {32, 46340}, {48, 60547}, {63, 65516}, {64, 65536},
    };
    for (const auto& [i, want] : entries) EXPECT_EQ(sineTable[i], want) << "entry " << i;
}

// Each step may exceed the one before it by at most 1, which allows for rounding while the rise
// keeps flattening.
TEST(SineTableTest, RisesStrictlyWithShrinkingSteps) {
    for (int i = 1; i <= 64; ++i) EXPECT_GT(sineTable[i], sineTable[i - 1]) << i;
    for (int i = 2; i <= 64; ++i)
        EXPECT_LE(sineTable[i] - sineTable[i - 1], sineTable[i - 1] - sineTable[i - 2] + 1) << i;
}

}  // namespace
