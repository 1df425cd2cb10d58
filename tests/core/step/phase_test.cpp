#include <gtest/gtest.h>

#include "core/render/queue.h"
#include "core/step/phase.h"
#include "support/game_fixture.h"

using namespace kovatest;

namespace {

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

// How one piece's life plays out in frames, the game stepped as the host
// steps it with no button held: the frames the landed piece rests before it
// locks, the frames its rows flash and fall, and the frames until the next
// piece enters. The level (and with it the section) is set as the piece is
// about to enter; a full bottom row makes the lock clear it.
struct PieceFrames {
    int resting = 0, clearing = 0, waiting = 0;
};

PieceFrames framesOfOnePiece(uint16_t level, bool late, bool clears) {
    Game game;
    startGame(game, 7);
    PlayerState& p = game.players[0];
    const ButtonBits none[2] = {0, 0};
    for (int i = 0; i < 1000 && p.phase != PhaseSpawn; ++i) stepGame(game, none, Picture::Skip);
    EXPECT_EQ(p.phase, PhaseSpawn) << "no piece after the intro";
    p.level = level;
    p.section = static_cast<uint16_t>(level / 100);
    if (late) p.mode |= ModeFlags::Late;
    if (clears) setRows(p, 1, {"XXXXXXXXXX"});
    PieceFrames frames;
    bool entered = false;
    for (int i = 0; i < 1000; ++i) {
        stepGame(game, none, Picture::Skip);
        if (p.phase == PhaseFall && entered && frames.waiting > 0) return frames;
        switch (p.phase) {
            case PhaseFall: entered = true, ++frames.resting; break;
            case PhaseClear: ++frames.clearing; break;
            case PhaseSpawn: case PhaseLock: break;
            default: ++frames.waiting; break;  // the delay and its last frame
        }
    }
    ADD_FAILURE() << "no second piece";
    return frames;
}

// Resting is the lock delay; clearing the clear delay at the level the clear
// reached; waiting the entry delay and the frame that takes the next piece.
TEST(PhaseMachine, OnePieceInFramesByLevel) {
    const struct {
        uint16_t level;
        bool late, clears;
        PieceFrames want;
    } cases[] = {
        {0, false, false, {30, 0, 26}},   {0, false, true, {30, 40, 26}},
        {499, false, true, {30, 25, 26}},  // the clear reaches 500: its clear delay, the old entry delay
        {700, false, false, {30, 0, 26}},  {701, false, false, {30, 0, 17}}, {700, false, true, {30, 12, 13}},
        {801, false, false, {30, 0, 13}},  {800, false, true, {30, 6, 7}},   {900, false, false, {30, 0, 13}},
        {901, false, false, {17, 0, 13}},  {998, false, false, {17, 0, 13}},
        {300, true, false, {15, 0, 13}},   {300, true, true, {15, 12, 13}},  // past 15:00 every delay is short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << (c.late ? " late" : "") << (c.clears ? " clearing a row" : ""));
        const PieceFrames got = framesOfOnePiece(c.level, c.late, c.clears);
        EXPECT_EQ(got.resting, c.want.resting);
        EXPECT_EQ(got.clearing, c.want.clearing);
        EXPECT_EQ(got.waiting, c.want.waiting);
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
