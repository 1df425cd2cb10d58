// The demo shipped in demo/ still shows what it was made to show: line clears,
// four-row clears, the section end at level 100, and a game over at its end.
#include <gtest/gtest.h>

#include <memory>

#include "core/step/game.h"
#include "host/headless/runner.h"
#include "host/replay.h"

TEST(DemoReplay, ShowsClearsTheSectionEndAndTheGameOver) {
    Replay replay;
    std::string error;
    ASSERT_TRUE(loadReplay(std::string(KOVA_SOURCE_DIR) + "/demo/demo.kova", replay, error)) << error;
    HeadlessSettings settings;
    settings.seed = replay.seed;
    // A clear is the frame the score grows; the level grows by the rows cleared.
    uint32_t clears = 0, fourRowClears = 0, score = 0, levelBefore = 0;
    settings.afterFrame = [&](const Game& game) {
        const PlayerState& p = game.players[0];
        if (p.score != score) {
            ++clears;
            fourRowClears += p.level - levelBefore == 4;
        }
        score = p.score;
        levelBefore = p.level;
    };
    auto game = std::make_unique<Game>();
    HeadlessResult result = runReplay(replay, settings, *game);
    EXPECT_EQ(result.end, RunEnd::GameOver);
    EXPECT_EQ(result.frames, replay.totalFrames) << "the game ended before the recording did";
    EXPECT_EQ(result.frames, 4113u);
    EXPECT_EQ(game->players[0].level, 125);
    EXPECT_EQ(clears, 19u);
    EXPECT_EQ(fourRowClears, 2u);
    EXPECT_EQ(game->players[0].medalSectionTime, 3) << "the first section, ended at level 100, in gold time";
}
