#include "host/frame_loop.h"

#include <gtest/gtest.h>

#include "game/globals.h"
#include "host/input.h"
#include "support/fake_platform.h"

using kovatest::FakePlatform;

namespace {

struct LoopTest : ::testing::Test {
    FakePlatform platform;
    ConsoleHost host{};
    void SetUp() override {
        resetGame();
        host.platform = &platform;
        host.hasPerfCounter = 1;
        host.perfFrequency = platform.frequency;  // 1 MHz: a frame is 16667 counts
    }
};

TEST_F(LoopTest, FirstWaitReturnsAtOnce) {
    int64_t start = platform.now;
    waitForFrame(host);
    EXPECT_TRUE(platform.sleptUntil.empty());
    EXPECT_EQ(host.lastFrameTime, start);
}

TEST_F(LoopTest, WaitsAFullFrameFromTheEndOfThePreviousWait) {
    host.lastFrameTime = platform.now;
    platform.counterStep = 100;  // each read of the counter takes 0.1 ms
    int64_t start = platform.now;
    waitForFrame(host);
    EXPECT_GE(host.lastFrameTime - start, 16667);
    EXPECT_LT(host.lastFrameTime - start, 16667 + 100 + 1);
    ASSERT_FALSE(platform.sleptUntil.empty()) << "sleeps instead of spinning";
    EXPECT_LE(platform.sleptUntil.front(), start + 16666 - 200) << "wakes a little early to poll";
    EXPECT_GE(platform.sleptUntil.front(), start + 16666 - 2000) << "sleeps through most of the frame";
}

TEST_F(LoopTest, ALateFrameIsNotCaughtUp) {
    host.lastFrameTime = platform.now - 50000;  // three frames late
    waitForFrame(host);
    EXPECT_TRUE(platform.sleptUntil.empty());
    int64_t end = host.lastFrameTime;
    platform.counterStep = 1000;
    waitForFrame(host);
    EXPECT_GE(host.lastFrameTime - end, 16667);
}

TEST_F(LoopTest, WithoutACounterSleeps10ms) {
    host.hasPerfCounter = 0;
    waitForFrame(host);
    waitForFrame(host);
    EXPECT_EQ(platform.sleptMs, (std::vector<uint32_t>{10, 10}));
}

TEST_F(LoopTest, SampleInputPollsKeysAndHandlesEvents) {
    host.input = 10;
    platform.keys = 0xFF;
    platform.events = {{Vk::F3, 1}, {u'Q', 1}, {Vk::Escape, 0}};
    running = 1;
    sampleInput(host);
    EXPECT_EQ(host.rawButtons[0], 0xFF);
    EXPECT_EQ(host.rawButtons[1], 0);
    EXPECT_EQ(stepMode, 1);
    EXPECT_EQ(running, 0) << "a key-up of Escape quits too";
    EXPECT_TRUE(platform.events.empty()) << "everything pending is flushed";
    platform.calls.clear();
    platform.events = {{Vk::F4, 1}};
    sampleInput(host);
    EXPECT_EQ(platform.calls.front(), "readKeyEvents") << "stepping waits for an event";
    EXPECT_EQ(stepMode, 0);
}

TEST_F(LoopTest, OnlyTheFirstEightEventsAreExamined) {
    host.input = 10;
    running = 1;
    platform.events.assign(8, KeyEvent{u'Q', 1});
    platform.events.push_back({Vk::Escape, 1});
    sampleInput(host);
    EXPECT_EQ(running, 1);
    EXPECT_TRUE(platform.events.empty());
}

TEST_F(LoopTest, NoInputHandleMeansPolledKeysOnly) {
    host.input = 0;
    platform.events = {{Vk::Escape, 1}};
    running = 1;
    sampleInput(host);
    EXPECT_EQ(running, 1);
}

TEST_F(LoopTest, ButtonDerivation) {
    host.rawButtons[0] = BtnLeft | BtnA;
    deriveButtons(host);
    EXPECT_EQ(pressedButtons[0], BtnLeft | BtnA);
    host.rawButtons[0] = BtnLeft | BtnDown;
    deriveButtons(host);
    EXPECT_EQ(pressedButtons[0], BtnDown);
    EXPECT_EQ(heldButtons[0], BtnLeft | BtnDown);
}

// Ends the run after a fixed number of frames.
struct FrameLimit : FrameObserver {
    int frames = 0, limit;
    explicit FrameLimit(int n) : limit(n) {}
    void frameDone() override { ++frames; }
    bool keepGoing() override { return frames < limit; }
};

TEST_F(LoopTest, EscapeEndsTheRunWithoutAReport) {
    platform.events = {};
    FrameLimit observer(1000);
    platform.tick = 42;
    LoopEnd end = LoopEnd::Running;
    // Escape arrives in frame 3.
    struct EscapeAt3 : FrameLimit {
        FakePlatform& p;
        EscapeAt3(FakePlatform& fp) : FrameLimit(1000), p(fp) {}
        void frameDone() override {
            FrameLimit::frameDone();
            if (frames == 2) p.events = {{Vk::Escape, 1}};
        }
    } escape(platform);
    end = runGame(host, &escape);
    EXPECT_EQ(end, LoopEnd::Quit);
    EXPECT_EQ(escape.frames, 3) << "the frame of the Escape still completes";
    EXPECT_EQ(startTick, 42u);
    EXPECT_TRUE(platform.report.empty());
    EXPECT_EQ(platform.calls.back(), "activateScreen 11") << "the console is given back";
}

TEST_F(LoopTest, PresentsWhatThePreviousFrameDrew) {
    FrameLimit observer(3);
    runGame(host, &observer);
    EXPECT_EQ(platform.presents, 1 + 3);
    EXPECT_EQ(loopCounter, 3u);
}

TEST_F(LoopTest, AnExceptionStillClosesTheConsole) {
    struct Thrower : FrameObserver {
        void frameDone() override { throw std::runtime_error("boom"); }
    } thrower;
    EXPECT_THROW(runGame(host, &thrower), std::runtime_error);
    EXPECT_EQ(platform.calls.back(), "activateScreen 11");
}

}  // namespace
