#include "host/frame_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "host/keys.h"
#include "support/fake_platform.h"

using kovatest::FakePlatform;
using kovatest::frameInput;

namespace {

constexpr int64_t FrameNs = 1'000'000'000 / 60;  // 16666666 ns

struct LoopTest : ::testing::Test {
    FakePlatform platform;
    LoopState loop;
    std::unique_ptr<Game> game = std::make_unique<Game>();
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
    platform.clockStep = 100'000;  // each reading of the clock takes 0.1 ms
    int64_t start = platform.clock;
    waitForFrame(platform, loop);
    EXPECT_GE(loop.lastFrameTime - start, FrameNs);
    EXPECT_LE(loop.lastFrameTime - start, FrameNs + 100'000 + 1);
    ASSERT_FALSE(platform.sleptUntil.empty()) << "sleeps instead of spinning";
    EXPECT_LE(platform.sleptUntil.front(), start + FrameNs - 200'000) << "wakes a little early to poll";
    EXPECT_GE(platform.sleptUntil.front(), start + FrameNs - 2'000'000) << "sleeps through most of the frame";
}

TEST_F(LoopTest, ALateFrameIsNotCaughtUp) {
    loop.lastFrameTime = platform.clock - 50'000'000;  // three frames late
    waitForFrame(platform, loop);
    EXPECT_TRUE(platform.sleptUntil.empty());
    int64_t end = loop.lastFrameTime;
    platform.clockStep = 1'000'000;
    waitForFrame(platform, loop);
    EXPECT_GE(loop.lastFrameTime - end, FrameNs);
}

TEST(CommandKeys, EscapeQuitsF3AndF4Step) {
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
        LoopState loop;
        loop.running = true;
        applyCommandKeys(frameInput(0, c.events), loop);
        EXPECT_EQ(loop.running, c.runningAfter);
        EXPECT_EQ(loop.stepMode, c.stepAfter);
    }
}

TEST_F(LoopTest, AFrameSamplesThenPresentsThenSteps) {
    loop.running = true;
    startGame(*game, 7);
    platform.input = frameInput(BtnLeft | BtnA, {Vk::F3});
    FrameInput consumed = runFrame(platform, *game, loop);
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"sample", "present"}));
    EXPECT_EQ(consumed.keys, BtnLeft | BtnA);
    EXPECT_EQ(game->loopCounter, 1u);
    EXPECT_EQ(game->players[0].heldButtons, BtnLeft | BtnA);
    EXPECT_EQ(game->players[0].pressedButtons, BtnLeft | BtnA);
    EXPECT_TRUE(loop.stepMode);
    platform.calls.clear();
    platform.input = frameInput(BtnLeft | BtnDown);
    runFrame(platform, *game, loop);
    EXPECT_EQ(platform.calls.front(), "sample waiting") << "stepping waits for a key event";
    EXPECT_EQ(game->players[0].pressedButtons, BtnDown);
    EXPECT_EQ(game->players[1].heldButtons, 0) << "player 1 has no keys";
}

// Ends the run after a fixed number of frames.
struct FrameLimit : FrameObserver {
    int frames = 0, limit;
    explicit FrameLimit(int n) : limit(n) {}
    void frameDone(const Game&, const FrameInput&) override { ++frames; }
    bool keepGoing(const Game&) override { return frames < limit; }
};

TEST_F(LoopTest, EscapeEndsTheRunWithoutAReport) {
    platform.tick = 42;
    platform.script = {frameInput(0), frameInput(0), frameInput(0, {Vk::Escape})};
    FrameLimit observer(1000);
    EXPECT_EQ(runGame(platform, *game, &observer, loop), LoopEnd::Quit);
    EXPECT_EQ(observer.frames, 3) << "the frame of the Escape still completes";
    EXPECT_EQ(game->startTick, 42u);
    EXPECT_TRUE(platform.reportText.empty());
    EXPECT_EQ(platform.calls.back(), "close") << "the platform is given back";
}

TEST_F(LoopTest, AQuitRequestEndsTheRunAfterItsFrame) {
    platform.quit = true;
    FrameLimit observer(1000);
    EXPECT_EQ(runGame(platform, *game, &observer, loop), LoopEnd::Quit);
    EXPECT_EQ(observer.frames, 1);
}

TEST_F(LoopTest, LeavingBeforeTheStartRunsNoFrame) {
    platform.opens = false;
    FrameLimit observer(1000);
    EXPECT_EQ(runGame(platform, *game, &observer, loop), LoopEnd::Quit);
    EXPECT_EQ(observer.frames, 0);
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"open", "close"}));
}

TEST_F(LoopTest, PresentsWhatThePreviousFrameDrew) {
    FrameLimit observer(3);
    EXPECT_EQ(runGame(platform, *game, &observer, loop), LoopEnd::Driver);
    EXPECT_EQ(platform.presents, 3);
    EXPECT_EQ(game->loopCounter, 3u);
}

TEST_F(LoopTest, GameOverShowsTheReportThenCloses) {
    // A well full to the top: the first piece cannot enter.
    struct FillWell : FrameLimit {
        Game* target;
        explicit FillWell(Game* g) : FrameLimit(100000), target(g) {}
        void frameDone(const Game& g, const FrameInput& i) override {
            FrameLimit::frameDone(g, i);
            for (FieldCell& cell : target->players[0].cells) cell.colour = 0x18;
        }
    } observer(game.get());
    EXPECT_EQ(runGame(platform, *game, &observer, loop), LoopEnd::GameOver);
    ASSERT_GE(platform.calls.size(), 2u);
    EXPECT_EQ(platform.calls[platform.calls.size() - 2], "report KOVA Game Over");
    EXPECT_EQ(platform.calls.back(), "close");
    EXPECT_NE(platform.reportText.find(u"Grade:"), std::u16string::npos);
}

TEST_F(LoopTest, AnExceptionStillClosesThePlatform) {
    struct Thrower : FrameObserver {
        void frameDone(const Game&, const FrameInput&) override { throw std::runtime_error("boom"); }
    } thrower;
    EXPECT_THROW(runGame(platform, *game, &thrower, loop), std::runtime_error);
    EXPECT_EQ(platform.calls.back(), "close");
}

}  // namespace

// A driver that asks for a fixed number of frames in each tick and counts what it sees.
struct TickDriver : FrameObserver {
    std::vector<int> perTick;  // frames asked for, tick by tick; then 1
    size_t tick = 0;
    int frames = 0, limit;
    explicit TickDriver(std::vector<int> ticks, int n) : perTick(std::move(ticks)), limit(n) {}
    int framesThisTick() override { return tick < perTick.size() ? perTick[tick++] : 1; }
    void frameDone(const Game&, const FrameInput&) override { ++frames; }
    bool keepGoing(const Game&) override { return frames < limit; }
};

TEST_F(LoopTest, ATickRunsItsFramesPresentingOnceAndDrawingOnlyTheLast) {
    // Tick 1 runs three frames, tick 2 none (paused), tick 3 one.
    TickDriver driver({3, 0, 1}, 4);
    std::vector<uint32_t> counterAtPresent;
    struct Watch : FakePlatform {
        const Game* game = nullptr;
        std::vector<uint32_t>* seen = nullptr;
        void present(const CellBuffer& cells) override {
            FakePlatform::present(cells);
            seen->push_back(game->loopCounter);
        }
    } watch;
    watch.game = game.get();
    watch.seen = &counterAtPresent;
    EXPECT_EQ(runGame(watch, *game, &driver, loop), LoopEnd::Driver);
    EXPECT_EQ(driver.frames, 4);
    // Presents come before the tick's first step: after 0, 3 (again while paused) and 3 frames.
    EXPECT_EQ(counterAtPresent, (std::vector<uint32_t>{0, 3, 3}));
    int samples = 0;
    for (const std::string& call : watch.calls) samples += call == "sample";
    EXPECT_EQ(samples, 4) << "one sample per frame, none in a tick without frames";
}

TEST_F(LoopTest, SkippedPicturesLeaveTheShownOneExact) {
    // The same game run one frame per tick and four per tick: the picture after
    // every fourth frame is the same, though three in four were not drawn.
    auto single = std::make_unique<Game>();
    FakePlatform other;
    LoopState otherLoop;
    TickDriver one({}, 240), four(std::vector<int>(60, 4), 240);
    runGame(other, *single, &one, otherLoop);
    runGame(platform, *game, &four, loop);
    ASSERT_EQ(single->loopCounter, game->loopCounter);
    EXPECT_EQ(std::memcmp(&single->cellBuffer, &game->cellBuffer, sizeof game->cellBuffer), 0);
    EXPECT_EQ(single->players[0].phase, game->players[0].phase);
    EXPECT_EQ(single->effectRngState, game->effectRngState);
}

TEST_F(LoopTest, PlayAgainFromTheReportEndsTheGameWithPlayAgain) {
    struct FillWell : FrameObserver {
        Game* target;
        explicit FillWell(Game* g) : target(g) {}
        void frameDone(const Game&, const FrameInput&) override {
            for (FieldCell& cell : target->players[0].cells) cell.colour = 0x18;
        }
    } observer(game.get());
    platform.afterReports = {AfterReport::PlayAgain};
    loop.running = true;
    EXPECT_EQ(playGame(platform, *game, &observer, loop), LoopEnd::PlayAgain);
    EXPECT_EQ(platform.reports, 1);
    EXPECT_EQ(std::count(platform.calls.begin(), platform.calls.end(), "close"), 0) << "playGame keeps the platform open";
}
