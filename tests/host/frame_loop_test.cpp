/*
 * Tests frame pacing and command keys against the fake platform, whose clock advances by clockStep
 * at every reading and which logs each sleep deadline. waitForFrame treats lastFrameTime as the
 * end of the previous wait. When it is zero, or the frame is already overdue, the call returns
 * without sleeping. Otherwise it sleeps until shortly before one frame past that time, then polls.
 * Either way it stores the time at which it returned. applyCommandKeys reads one frame's key
 * events, in order, into the loop's running and stepMode flags.
 */
#include "host/frame_loop.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/keys.h"
#include "support/fake_platform.h"

using kovatest::FakePlatform;
using kovatest::frameInput;

namespace {

// The division truncates, so one frame is 16666666 ns, just under 16.67 ms.
constexpr int64_t FrameNs = 1'000'000'000 / 60;  // 16666666 ns

struct LoopTest : ::testing::Test {
    FakePlatform platform;
    LoopState loop;
};

TEST_F(LoopTest, FirstWaitReturnsAtOnce) {
    loop.lastFrameTime = 0;
    int64_t start = platform.clock;
    waitForFrame(platform, loop);
    EXPECT_TRUE(platform.sleptUntil.empty());
    EXPECT_EQ(loop.lastFrameTime, start);
}

TEST_F(LoopTest, WaitsAFullFrameFromTheEndOfThePreviousWait) {
    loop.lastFrameTime = platform.clock;
    // With 0.1 ms per clock reading, the wait can overshoot the frame boundary by at most one
    // step, which gives the upper bound of FrameNs + 100'000 + 1.
    platform.clockStep = 100'000;  // each reading of the clock takes 0.1 ms
    int64_t start = platform.clock;
    waitForFrame(platform, loop);
    EXPECT_GE(loop.lastFrameTime - start, FrameNs);
    EXPECT_LE(loop.lastFrameTime - start, FrameNs + 100'000 + 1);
    ASSERT_FALSE(platform.sleptUntil.empty()) << "sleeps instead of spinning";
    // The first sleep deadline must fall between 2 ms and 0.2 ms before the frame boundary, which
    // leaves the rest of the frame for polling.
    EXPECT_LE(platform.sleptUntil.front(), start + FrameNs - 200'000) << "wakes a little early to poll";
    EXPECT_GE(platform.sleptUntil.front(), start + FrameNs - 2'000'000) << "sleeps through most of the frame";
}

TEST_F(LoopTest, ALateFrameIsNotCaughtUp) {
    // 50 ms back is three frames of 16.67 ms each.
    loop.lastFrameTime = platform.clock - 50'000'000;  // three frames late
    waitForFrame(platform, loop);
    EXPECT_TRUE(platform.sleptUntil.empty());
    // The late wait's return time becomes the new start. The next wait must still last a full
    // frame, not shorten itself to catch up on the missed frames.
    int64_t end = loop.lastFrameTime;
    platform.clockStep = 1'000'000;
    waitForFrame(platform, loop);
    EXPECT_GE(loop.lastFrameTime - end, FrameNs);
}

TEST(CommandKeys, EscapeQuitsF3AndF4Step) {
    // Escape clears running, F3 sets step mode and F4 clears it, each applied in event order, so
    // F4, F3, Escape ends stopped but in step mode; Left and Return change neither flag.
    const struct {
        std::initializer_list<uint16_t> events;
        bool runningAfter;
        bool stepAfter;
    } cases[] = {
        {{}, true, false},
        {{Vk::Escape}, false, false},
        {{Vk::F3}, true, true},
        {{Vk::F3, Vk::F4}, true, false},
        {{Vk::F4, Vk::F3, Vk::Escape}, false, true},
        {{Vk::Left, Vk::Return}, true, false},
    };
    for (const auto& c : cases) {
        // A fresh LoopState for each case keeps flags from carrying over between cases.
        LoopState loop;
        loop.running = true;
        applyCommandKeys(frameInput(0, c.events), loop);
        EXPECT_EQ(loop.running, c.runningAfter);
        EXPECT_EQ(loop.stepMode, c.stepAfter);
    }
}

}  // namespace
