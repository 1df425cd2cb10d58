// Watching a replay: the replay's frames take the keyboard's place, the live
// platform still shows the game and can end it.
#include "host/session.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/fake_platform.h"

using kovatest::FakePlatform;
using kovatest::frameInput;

namespace {

Replay replayOf(const std::string& body) {
    Replay replay;
    std::string error;
    EXPECT_TRUE(parseReplay("kova-replay 1\n" + body, "test", replay, error)) << error;
    return replay;
}

TEST(ReplayPlatform, KeysAndEventsComeFromTheReplay) {
    FakePlatform live;
    live.input = frameInput(BtnRight | BtnDown, {Vk::F4});  // the live keyboard's own keys are ignored
    const Replay replay = replayOf("2 left+a+f3\n1 -\n");
    ReplayPlatform platform(live, replay, std::nullopt);
    FrameSample sample = platform.sample(true);
    EXPECT_EQ(live.calls.back(), "sample") << "a replay never waits for the keyboard";
    EXPECT_EQ(sample.input.keys, BtnLeft | BtnA);
    ASSERT_EQ(sample.input.eventCount, 1);
    EXPECT_EQ(sample.input.events[0], Vk::F3);
    sample = platform.sample(false);
    EXPECT_EQ(sample.input.keys, BtnLeft | BtnA);
    EXPECT_EQ(sample.input.eventCount, 0) << "the events belong to the run's first frame";
    EXPECT_EQ(platform.sample(false).input.keys, 0);
}

TEST(ReplayPlatform, AnEscapeTypedOrARequestToEndLeaves) {
    FakePlatform live;
    const Replay replay = replayOf("5 left+f3\n");
    ReplayPlatform platform(live, replay, std::nullopt);
    live.input = frameInput(BtnUp, {Vk::Escape});
    FrameSample sample = platform.sample(false);
    ASSERT_EQ(sample.input.eventCount, 2);
    EXPECT_EQ(sample.input.events[1], Vk::Escape);
    EXPECT_FALSE(sample.quit);
    live.input = frameInput(0);
    live.quit = true;
    EXPECT_TRUE(platform.sample(false).quit);
}

TEST(ReplayPlatform, TheLoopEndsAtTheEndOfTheFileOrAfterFrames) {
    FakePlatform live;
    const Replay replay = replayOf("3 -\n");
    auto game = std::make_unique<Game>();
    for (auto [frames, expected] : {std::pair<std::optional<uint64_t>, uint32_t>{std::nullopt, 3u}, {5u, 5u}}) {
        ReplayPlatform platform(live, replay, frames);
        LoopState loop;
        EXPECT_EQ(runGame(platform, *game, &platform, loop), LoopEnd::Driver);
        EXPECT_EQ(game->loopCounter, expected);
        EXPECT_EQ(live.calls.back(), "close") << "the live platform is given back";
    }
}

}  // namespace
