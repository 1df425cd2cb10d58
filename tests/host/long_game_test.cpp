// A whole recorded game to the level-999 ending, then a long idle tail, run in
// process through the headless runner: the soak file of the benchmarks.
#include <gtest/gtest.h>

#include <string>

#include "core/step/game.h"
#include "host/headless/runner.h"
#include "host/replay.h"
#include "support/shared_game.h"

namespace {

Game& theGame = kovatest::sharedGame();

constexpr uint32_t ScriptFrames = 100000;

// What the ending froze, and whether any later frame changed it.
struct EndingWatch {
    uint32_t frame = 0;  // first frame that ended in PhaseEnding
    uint32_t score = 0;
    GameClock clock{};
    uint32_t changedFrames = 0;

    void afterFrame() {
        const PlayerState& p = theGame.players[0];
        if (frame == 0) {
            if (p.phase != PhaseEnding) return;
            frame = theGame.loopCounter;
            score = p.score;
            clock = p.clock;
            return;
        }
        bool same = p.phase == PhaseEnding && p.level == 999 && p.score == score && p.clock.minutes == clock.minutes &&
                    p.clock.seconds == clock.seconds && p.clock.frames == clock.frames;
        if (!same) ++changedFrames;
    }
};

TEST(LongGame, ReachesTheEndingAndStaysFrozenUntilTheScriptEnds) {
    Replay replay;
    std::string error;
    ASSERT_TRUE(loadReplay(std::string(KOVA_SOURCE_DIR) + "/demo/long-999.kova", replay, error)) << error;
    ASSERT_TRUE(replay.hasSeed);
    ASSERT_EQ(replay.totalFrames, ScriptFrames);

    EndingWatch watch;
    HeadlessSettings settings;
    settings.seed = replay.seed;
    settings.afterFrame = [&watch](const Game&) { watch.afterFrame(); };
    HeadlessResult result = runReplay(replay, settings, theGame);

    EXPECT_EQ(result.end, RunEnd::Script);
    EXPECT_EQ(result.frames, ScriptFrames);
    EXPECT_FALSE(result.hasReport);
    const PlayerState& p = theGame.players[0];
    EXPECT_EQ(p.level, 999);
    EXPECT_EQ(p.phase, PhaseEnding);
    EXPECT_GT(p.grade, 0);
    EXPECT_EQ(p.state & StateFlags::GameOver, 0u);
    // The game is played out well before the idle tail that makes up the rest.
    EXPECT_GT(watch.frame, 0u);
    EXPECT_LT(watch.frame, ScriptFrames / 2);
    EXPECT_EQ(watch.changedFrames, 0u) << "the frozen ending changed after frame " << watch.frame;
}

}  // namespace
