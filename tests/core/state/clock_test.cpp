/*
 * Checks the game clock helpers against small tables of minutes, seconds and frames. A step
 * carries frame 59 into the next second and second 59 into the next minute, and wraps 59:59:59
 * back to zero. The at-most comparison weighs minutes, then seconds, then frames. The difference
 * borrows between fields and wraps within an hour.
 */
#include "core/state/clock.h"

#include <gtest/gtest.h>

namespace {

struct StepCase {
    GameClock before, after;
};

TEST(GameClock, StepCarriesAndWraps) {
    const StepCase cases[] = {
        {{0, 0, 0}, {0, 0, 1}},
        {{0, 0, 59}, {0, 1, 0}},
        {{0, 59, 59}, {1, 0, 0}},
        {{59, 59, 59}, {0, 0, 0}},
    };
    for (const StepCase& c : cases) {
        GameClock clock = c.before;
        clockStep(clock);
        // Comparing clockFrames checks all three fields at once. The operands are cast to int so
        // that a failure prints them as numbers.
        EXPECT_EQ(clockFrames(clock), clockFrames(c.after)) << int(c.before.minutes) << ":" << int(c.before.seconds);
    }
}

TEST(GameClock, AtMostComparesMinutesThenSecondsThenFrames) {
    EXPECT_EQ(clockAtMost({6, 0, 0}, {6, 0, 0}), 1);
    EXPECT_EQ(clockAtMost({6, 0, 1}, {6, 0, 0}), 0);
    EXPECT_EQ(clockAtMost({5, 59, 59}, {6, 0, 0}), 1);
    EXPECT_EQ(clockAtMost({5, 0, 59}, {4, 59, 0}), 0);
}

struct DifferenceCase {
    GameClock a, b, expected;
};

TEST(GameClock, DifferenceBorrowsModuloAnHour) {
    const DifferenceCase cases[] = {
        {{1, 0, 0}, {0, 59, 59}, {0, 0, 1}},
        {{2, 10, 5}, {1, 20, 30}, {0, 49, 35}},
        {{0, 0, 0}, {0, 0, 1}, {59, 59, 59}},
        {{3, 0, 0}, {3, 0, 0}, {0, 0, 0}},
        {{40, 39, 59}, {0, 0, 0}, {40, 39, 59}},
    };
    for (const DifferenceCase& c : cases) {
        GameClock r{};
        clockDifference(c.a, c.b, r);
        EXPECT_EQ(r.minutes, c.expected.minutes);
        EXPECT_EQ(r.seconds, c.expected.seconds);
        EXPECT_EQ(r.frames, c.expected.frames);
    }
}

}  // namespace
