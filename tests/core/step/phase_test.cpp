#include <gtest/gtest.h>

#include "core/render/queue.h"
#include "core/step/phase.h"
#include "support/game_fixture.h"

using namespace kovatest;

namespace {

TEST(Lifecycle, CreatedRecordDefaults) {
    Game game;
    PlayerState& p = freshGame(game);
    EXPECT_EQ(p.combo, 1);
    EXPECT_EQ(p.lockDelay, 30);
    EXPECT_EQ(p.lockTimer, 30);
    EXPECT_EQ(p.phase, PhaseIntro);
    EXPECT_EQ(p.posX, 0x40000);
    EXPECT_EQ(p.posY, 0x15FFFF);
    EXPECT_EQ(p.originX, 110);
    EXPECT_EQ(game.players[1].originX, 430);
    EXPECT_EQ(game.players[1].nextFlags, 0x02);
    EXPECT_EQ(game.players[1].state, 0x10010010u);
    EXPECT_EQ(p.opponent, 1);
    EXPECT_EQ(game.players[1].opponent, 0);
}

TEST(Lifecycle, FirstUpdateRestartsIntoTheIntro) {
    Game game;
    PlayerState& p = freshGame(game, 777);
    EXPECT_EQ(p.state, 0x10013014u);
    uint8_t firstNext = p.nextShape;
    cellAt(p, 5, 5).colour = 0x13;  // the restart rebuilds the well
    updatePlayer(game, p);
    EXPECT_EQ(p.state, 0x10051014u);
    EXPECT_EQ(p.phase, PhaseIntro);
    EXPECT_EQ(p.introStep, 1) << "the intro ran in the same frame";
    EXPECT_EQ(p.nextShape, firstNext) << "reseeded from the same tick";
    EXPECT_EQ(cellAt(p, 5, 5).colour, 0);
    PlayerState before = game.players[1];
    updatePlayer(game, game.players[1]);
    EXPECT_EQ(game.players[1].phase, before.phase);
    EXPECT_EQ(game.players[1].introStep, 0);
}

TEST(PhaseMachine, IntroLastsOneHundredFramesWithoutTheClock) {
    Game game;
    PlayerState& p = freshGame(game);
    p.state &= ~StateFlags::RestartRequest;
    int frame = 0;
    int16_t firstY = 0;
    while (p.phase == PhaseIntro) {
        game.drawQueue.count = 0;
        runPhaseMachine(game, p);
        ++frame;
        if (frame == 1) firstY = game.drawQueue.items[0].y;
        ASSERT_EQ(game.drawQueue.count, 1u) << frame;
        EXPECT_EQ(game.drawQueue.items[0].depth, 63);
    }
    EXPECT_EQ(frame, 100);
    EXPECT_EQ(firstY, 156);
    EXPECT_EQ(p.clock.frames, 0) << "the clock does not run in the intro";
    runPhaseMachine(game, p);  // the spawn frame is timed
    EXPECT_EQ(p.phase, PhaseFall);
    EXPECT_EQ(p.clock.frames, 1);
}

TEST(PhaseMachine, LockWithoutClearToNextSpawnTakes27Frames) {
    Game game;
    PlayerState& p = freshGame(game);
    p.state &= ~StateFlags::RestartRequest;
    p.phase = PhaseLock;
    p.nextShape = 8;
    placePiece(p, 7, 0, 4, 3);
    runPhaseMachine(game, p);  // lock frame
    int frames = 0;
    while (p.phase != PhaseSpawn) {
        runPhaseMachine(game, p);
        ++frames;
    }
    EXPECT_EQ(frames, 26) << "25 delay frames and one PhaseNext frame";
    EXPECT_EQ(p.level, 1) << "the spawn delay steps the level";
}

TEST(PhaseMachine, SpawnDelayStopsBelowTheSectionBoundary) {
    const struct {
        uint16_t level, section, after;
    } cases[] = {{99, 0, 99}, {98, 0, 99}, {998, 9, 998}, {150, 1, 151}};
    for (auto c : cases) {
        Game game;
        PlayerState& p = freshGame(game);
        p.level = c.level;
        p.section = c.section;
        p.phase = PhaseDelay;
        p.phaseTimer = 1;
        runDelay(p);
        EXPECT_EQ(p.level, c.after) << c.level;
        EXPECT_EQ(p.phase, PhaseNext);
    }
}

TEST(PhaseMachine, DelayChargesTheAutoRepeatExceptInItsLastFrame) {
    Game game;
    PlayerState& p = freshGame(game);
    p.phase = PhaseDelay;
    p.phaseTimer = 3;
    p.heldButtons = BtnRight;
    runDelay(p);
    runDelay(p);
    EXPECT_EQ(p.shiftCounter, 2);
    runDelay(p);  // the last frame neither counts nor resets
    EXPECT_EQ(p.shiftCounter, 2);
    p.heldButtons = 0;
    runNext(p);
    EXPECT_EQ(p.shiftCounter, 0);
}

struct TimingCase {
    uint16_t level;
    bool late;
    int lockDelay, clearDelay, delayAfterClear, delayWithout;
};

TEST(PhaseMachine, DelaysByLevelAndLateFlag) {
    const TimingCase cases[] = {
        {499, false, 30, 40, 25, 25}, {500, false, 30, 25, 25, 25}, {700, false, 30, 16, 16, 25},
        {701, false, 30, 12, 12, 16}, {801, false, 30, 6, 6, 12},   {900, false, 30, 6, 6, 12},
        {901, false, 17, 6, 6, 12},   {999, false, 17, 6, 6, 12},   {300, true, 15, 12, 12, 12},
    };
    for (const TimingCase& c : cases) {
        Game game;
        PlayerState& p = freshGame(game);
        p.level = c.level;
        if (c.late) p.mode |= ModeFlags::Late;
        enterFall(p);
        EXPECT_EQ(p.lockDelay, c.lockDelay) << c.level;
        EXPECT_EQ(p.lockTimer, c.lockDelay) << c.level;
        enterClear(p);
        EXPECT_EQ(p.phaseTimer, c.clearDelay) << c.level;
        enterDelay(p, true);
        EXPECT_EQ(p.phaseTimer, c.delayAfterClear) << c.level;
        enterDelay(p, false);
        EXPECT_EQ(p.phaseTimer, c.delayWithout) << c.level;
    }
}

TEST(PhaseMachine, ClockLimitAndLateFlag) {
    Game game;
    PlayerState& p = freshGame(game);
    p.state &= ~StateFlags::RestartRequest;
    p.phase = PhaseDelay;  // a long delay: only the clock changes
    p.phaseTimer = 1000;
    p.clock = {14, 59, 59};
    runPhaseMachine(game, p);
    EXPECT_FALSE(p.mode & ModeFlags::Late) << "15:00:00 is not later than 15:00:00";
    runPhaseMachine(game, p);
    EXPECT_TRUE(p.mode & ModeFlags::Late);
    p.clock = {40, 39, 59};
    runPhaseMachine(game, p);
    EXPECT_EQ(p.clock.minutes, 40);
    EXPECT_EQ(p.clock.seconds, 39);
    EXPECT_EQ(p.clock.frames, 59);
}

TEST(PhaseMachine, ClockStopsAtLevel999AndAtGameOver) {
    Game game;
    PlayerState& p = freshGame(game);
    p.phase = PhaseEnding;
    p.level = 999;
    runPhaseMachine(game, p);
    EXPECT_EQ(clockFrames(p.clock), 0u);
    p.level = 5;
    p.state |= StateFlags::GameOver;
    runPhaseMachine(game, p);
    EXPECT_EQ(clockFrames(p.clock), 0u);
}

}  // namespace
