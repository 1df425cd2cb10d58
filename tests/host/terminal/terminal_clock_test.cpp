#include "host/terminal/terminal_clock.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

cpu_set_t setOf(std::initializer_list<int> cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) CPU_SET(cpu, &set);
    return set;
}

// The game stays on the processor it started on (pinning every game to the
// first one piles them onto a processor that may be the busiest).
TEST(TerminalClock, PacingKeepsTheProcessorTheGameStartedOn) {
    const struct {
        const char* what;
        cpu_set_t allowed;
        int current;
        int chosen;
    } cases[] = {
        {"started on the second of two", setOf({0, 1}), 1, 1},
        {"started on the first of two", setOf({0, 1}), 0, 0},
        {"started on one of a few allowed", setOf({2, 5, 7}), 5, 5},
        {"the current one unknown", setOf({2, 5}), -1, 2},
        {"the current one not allowed (moved meanwhile)", setOf({3, 4}), 1, 3},
        {"nothing allowed", setOf({}), 0, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(pacingProcessor(c.allowed, c.current), c.chosen) << c.what;
}

}  // namespace
