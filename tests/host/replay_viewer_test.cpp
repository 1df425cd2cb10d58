// The replay viewer: its speed, pause and step rules, its keys kept apart from
// the game's input, and a fast replay that still ends in the exact game.
#include "host/replay_viewer.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/keys.h"
#include "host/session.h"
#include "support/fake_platform.h"

using kovatest::FakePlatform;
using kovatest::frameInput;

namespace {

// Frames run in each of `ticks` ticks after the keys are applied before the first.
std::vector<int> framesOver(ViewerState& viewer, std::initializer_list<uint16_t> keys, int ticks) {
    for (uint16_t key : keys) applyViewerKey(viewer, key);
    std::vector<int> frames;
    for (int i = 0; i < ticks; ++i) frames.push_back(viewerFramesThisTick(viewer));
    return frames;
}

TEST(ViewerRules, SpeedPauseAndStep) {
    const struct {
        const char* what;
        int startSpeed;
        std::initializer_list<uint16_t> keys;
        std::vector<int> frames;  // per tick
        int speedAfter;
    } cases[] = {
        {"normal speed", NormalSpeed, {}, {1, 1, 1, 1}, NormalSpeed},
        {"+ doubles", NormalSpeed, {Vk::Plus}, {2, 2}, NormalSpeed + 1},
        {"+ four times reaches 16", NormalSpeed, {Vk::Plus, Vk::Plus, Vk::Add, Vk::Plus}, {16, 16}, 6},
        {"+ stops at 16", 6, {Vk::Plus}, {16}, 6},
        {"- halves", NormalSpeed, {Vk::Minus}, {0, 1, 0, 1, 0, 1}, 1},
        {"- twice is a quarter", NormalSpeed, {Vk::Minus, Vk::Subtract}, {0, 0, 0, 1, 0, 0, 0, 1}, 0},
        {"- stops at a quarter", 0, {Vk::Minus}, {0, 0, 0, 1}, 0},
        {"space pauses", NormalSpeed, {Vk::Space}, {0, 0, 0}, NormalSpeed},
        {"space twice resumes", 4, {Vk::Space, Vk::Space}, {4, 4}, 4},
        {". steps one frame while paused", 6, {Vk::Space, Vk::Period}, {1, 0, 0}, 6},
        {". twice is still one step per tick asked", NormalSpeed, {Vk::Space, Vk::Period, Vk::Period}, {1, 0}, NormalSpeed},
        {". does nothing while playing", NormalSpeed, {Vk::Period}, {1, 1}, NormalSpeed},
        {"the speed changes while paused", NormalSpeed, {Vk::Space, Vk::Plus, Vk::Space}, {2, 2}, NormalSpeed + 1},
        {"escape leaves: no more frames", NormalSpeed, {Vk::Escape}, {0, 0}, NormalSpeed},
        {"other keys do nothing", NormalSpeed, {Vk::Left, 'R', Vk::Return}, {1, 1}, NormalSpeed},
    };
    for (const auto& c : cases) {
        ViewerState viewer;
        viewer.speed = c.startSpeed;
        EXPECT_EQ(framesOver(viewer, c.keys, static_cast<int>(c.frames.size())), c.frames) << c.what;
        EXPECT_EQ(viewer.speed, c.speedAfter) << c.what;
    }
}

TEST(ViewerRules, SpeedsOnTheCommandLineAndTheStatus) {
    const struct {
        const char* text;
        int index;
    } speeds[] = {{"1/4", 0}, {"0.25", 0}, {"1/2", 1}, {".5", 1}, {"1", 2}, {"2", 3}, {"4x", 4}, {"8", 5},
                  {"16", 6}, {"3", -1}, {"32", -1}, {"", -1}, {"1/3", -1}, {"x", -1}, {"-1", -1}};
    for (const auto& s : speeds) EXPECT_EQ(parseViewerSpeed(s.text), s.index) << s.text;

    ViewerState viewer;
    char text[64];
    formatViewerStatus(viewer, 120, 3600, text, sizeof text);
    EXPECT_STREQ(text, "frame 120 / 3600  1x");
    viewer.speed = 0;
    viewer.paused = true;
    formatViewerStatus(viewer, 0, 26715, text, sizeof text);
    EXPECT_STREQ(text, "frame 0 / 26715  1/4x  paused");
    char small[8];
    EXPECT_EQ(formatViewerStatus(viewer, 1, 2, small, sizeof small), 7u) << "cut to the buffer, terminated";
}

// A live platform with a keyboard for the viewer: keys handed over tick by tick.
struct ViewerLive : FakePlatform, ViewerHost {
    std::deque<std::vector<uint16_t>> keysPerTick;
    std::string status;
    int ticks = 0;
    int takeViewerKeys(uint16_t* keys, int max) override {
        ++ticks;
        if (keysPerTick.empty()) return 0;
        const std::vector<uint16_t> now = keysPerTick.front();
        keysPerTick.pop_front();
        int n = 0;
        for (uint16_t key : now)
            if (n < max) keys[n++] = key;
        return n;
    }
    void showViewerStatus(const char* text) override { status = text; }
};

Replay replayOf(const std::string& body) {
    Replay replay;
    std::string error;
    EXPECT_TRUE(parseReplay("kova-replay 1\n" + body, "test", replay, error)) << error;
    return replay;
}

TEST(ReplayViewer, ItsKeysNeverReachTheGame) {
    ViewerLive live;
    live.input = frameInput(BtnRight, {Vk::Escape, Vk::F3});  // never read while viewing
    const Replay replay = replayOf("3 left\n3 a\n");
    ReplayPlatform viewer(live, replay, std::nullopt, &live);
    live.keysPerTick = {{}, {Vk::Space}, {Vk::Period}, {}, {Vk::Space, Vk::Plus}};
    struct Inputs : FrameObserver {
        ReplayPlatform& inner;
        std::vector<ButtonBits> keys;
        int events = 0;
        explicit Inputs(ReplayPlatform& p) : inner(p) {}
        int framesThisTick() override { return inner.framesThisTick(); }
        void frameDone(const Game&, const FrameInput& input) override {
            keys.push_back(input.keys);
            events += input.eventCount;
        }
        bool keepGoing(const Game& game) override { return inner.keepGoing(game); }
    } inputs(viewer);
    auto game = std::make_unique<Game>();
    LoopState loop;
    EXPECT_EQ(runGame(viewer, *game, &inputs, loop), LoopEnd::Driver);
    // Tick 1: one frame; 2: paused; 3: one step; 4: paused; 5: resumed at 2x; 6: the last frame.
    EXPECT_EQ(inputs.keys, (std::vector<ButtonBits>{BtnLeft, BtnLeft, BtnLeft, BtnA, BtnA, BtnA}));
    EXPECT_EQ(inputs.events, 0) << "viewer keys and live keys are not game input";
    EXPECT_EQ(live.ticks, 6);
    EXPECT_EQ(live.status, "frame 4 / 6  2x") << "the status of the last tick, before its frames";
    EXPECT_FALSE(loop.stepMode) << "a live F3 does not step a replay";
}

TEST(ReplayViewer, EscapeOrARequestToEndLeavesEvenWhilePaused) {
    for (bool byEscape : {true, false}) {
        ViewerLive live;
        const Replay replay = replayOf("100 -\n");
        ReplayPlatform viewer(live, replay, std::nullopt, &live);
        live.keysPerTick = {{Vk::Space}, {}, {}};
        if (byEscape) live.keysPerTick.push_back({Vk::Escape});
        else live.quit = true;  // from the first tick on
        auto game = std::make_unique<Game>();
        LoopState loop;
        EXPECT_EQ(runGame(viewer, *game, &viewer, loop), LoopEnd::Driver);
        EXPECT_EQ(game->loopCounter, 0u) << "paused from the first tick";
        EXPECT_EQ(live.ticks, byEscape ? 4 : 1);
        EXPECT_EQ(live.calls.back(), "close");
    }
}

// The long recorded game at 16 times: level 999 in fewer ticks than 30 s of
// them, and the game the same as played frame by frame.
TEST(ReplayViewer, SixteenTimesReachesLevel999WellInsideThirtySeconds) {
    Replay replay;
    std::string error;
    ASSERT_TRUE(loadReplay(std::string(KOVA_SOURCE_DIR) + "/demo/long-999.kova", replay, error)) << error;
    ViewerLive live;
    live.tick = replay.seed;
    ReplayPlatform viewer(live, replay, std::nullopt, &live, parseViewerSpeed("16"));
    struct UntilTop : FrameObserver {
        ReplayPlatform& inner;
        int ticks = 0;
        explicit UntilTop(ReplayPlatform& p) : inner(p) {}
        int framesThisTick() override {
            ++ticks;
            return inner.framesThisTick();
        }
        bool keepGoing(const Game& game) override { return game.players[0].level < 999 && inner.keepGoing(game); }
    } untilTop(viewer);
    auto game = std::make_unique<Game>();
    LoopState loop;
    runGame(viewer, *game, &untilTop, loop);
    EXPECT_EQ(game->players[0].level, 999);
    EXPECT_LT(untilTop.ticks, 30 * 60) << "ticks of 1/60 s";
    EXPECT_EQ(untilTop.ticks, static_cast<int>((game->loopCounter + 15) / 16));

    HeadlessSettings settings;
    settings.seed = replay.seed;
    settings.frames = game->loopCounter;
    auto reference = std::make_unique<Game>();
    runReplay(replay, settings, *reference);
    EXPECT_EQ(reference->players[0].score, game->players[0].score);
    EXPECT_EQ(reference->players[0].grade, game->players[0].grade);
    EXPECT_EQ(reference->loopCounter, game->loopCounter);
}

}  // namespace
