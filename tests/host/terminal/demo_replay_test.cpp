// The demo shipped in demo/ still plays to its game over.
#include <gtest/gtest.h>

#include <memory>

#include "host/headless/runner.h"
#include "host/replay.h"

TEST(DemoReplay, PlaysToTheGameOverItWasRecordedWith) {
    Replay replay;
    std::string error;
    ASSERT_TRUE(loadReplay(std::string(KOVA_SOURCE_DIR) + "/demo/demo.kova", replay, error)) << error;
    HeadlessSettings settings;
    settings.seed = replay.seed;
    auto game = std::make_unique<Game>();
    HeadlessResult result = runReplay(replay, settings, *game);
    EXPECT_EQ(result.end, RunEnd::GameOver);
    EXPECT_EQ(result.frames, replay.totalFrames) << "the game ended before the recording did";
}
