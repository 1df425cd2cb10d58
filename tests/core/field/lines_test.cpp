/*
 * Checks line clearing through `checkLines` and the phase machine. It covers a lock with and
 * without full rows, how rows above cleared ones fall, the all-clear, the level-999 ending and the
 * score cap. `setRows` fills rows upward from the given row, with X a block and . empty in columns
 * 1 to 10, and `rowText` reads a row back the same way.
 */
#include <gtest/gtest.h>

#include "core/fx/effects.h"
#include "core/step/phase.h"
#include "support/game_fixture.h"

using namespace kovatest;

namespace {

// Frames of the clear phase through the phase machine, which enters the
// spawn delay or the ending when the rows have fallen.
void runClearPhase(Game& game, PlayerState& p) {
    while (p.phase == PhaseClear) runPhaseMachine(game, p);
}

// Locks nothing new: runs checkLines on the well as drawn, then the clear phase to its end.
void clearAndCollapse(Game& game, PlayerState& p) {
    checkLines(game, p);
    // ASSERT returns from this helper only, so the calling test goes on to check the well as
    // `checkLines` left it.
    ASSERT_EQ(p.phase, PhaseClear);
    runClearPhase(game, p);
}

TEST(LineClear, LockWithoutAFullRowGoesStraightToTheDelay) {
    Game game;
    PlayerState& p = freshGame(game);
    setRows(p, 1, {"XXXXXXXXX."});
    // A lock without a clear sets the combo back to 1 whatever it was.
    p.combo = 3;
    checkLines(game, p);
    EXPECT_EQ(p.phase, PhaseDelay);
    EXPECT_EQ(p.phaseTimer, 25);
    EXPECT_EQ(p.combo, 1);
    EXPECT_EQ(p.score, 0u);
    EXPECT_EQ(p.filledCells, 9);
}

TEST(LineClear, RowsBetweenTwoClearedRowsFallByOne) {
    Game game;
    PlayerState& p = freshGame(game);
    // Full rows 2 and 5 go: row 1 stays, rows 3 and 4 fall by one, and row 6 falls by two.
    setRows(p, 1, {"X.........", "XXXXXXXXXX", "X.X.......", "..X.X.....", "XXXXXXXXXX", "...X......"});
    clearAndCollapse(game, p);
    EXPECT_EQ(rowText(p, 1), "X.........");
    EXPECT_EQ(rowText(p, 2), "X.X.......");
    EXPECT_EQ(rowText(p, 3), "..X.X.....");
    EXPECT_EQ(rowText(p, 4), "...X......");
    EXPECT_EQ(rowText(p, 5), "..........");
    EXPECT_EQ(p.clearedRows, 0u);
    EXPECT_EQ(p.phase, PhaseDelay);
}

TEST(LineClear, UprightIClearingRows2_3_5) {
    Game game;
    PlayerState& p = freshGame(game);
    // Rows 2, 3 and 5 are full. Row 4 keeps its gap in column 2 and falls to row 2, and row 6
    // falls to row 3.
    setRows(p, 1, {"XXXXXXXXX.", "XXXXXXXXXX", "XXXXXXXXXX", "X.XXXXXXXX", "XXXXXXXXXX", ".X........"});
    clearAndCollapse(game, p);
    EXPECT_EQ(rowText(p, 1), "XXXXXXXXX.");
    EXPECT_EQ(rowText(p, 2), "X.XXXXXXXX") << "former row 4";
    EXPECT_EQ(rowText(p, 3), ".X........") << "former row 6";
    EXPECT_EQ(rowText(p, 4), "..........");
}

TEST(LineClear, TopRowAndHiddenRowCollapse) {
    Game game;
    PlayerState& p = freshGame(game);
    setRows(p, 20, {"XXXXXXXXXX"});
    // The flashing 0xA5 reads 0x25 once it has moved down, so the collapse takes away bit 0x80.
    cellAt(p, 21, 3).colour = 0xA5;  // a flashing block in the hidden row
    checkLines(game, p);
    // `clearedRows` is a bitmask of row numbers, so row 20 alone gives 1 << 20. It reads 0 once
    // the clear phase has collapsed the rows.
    EXPECT_EQ(p.clearedRows, 1u << 20);
    EXPECT_EQ(liveActorCount(game.actorPool), 10 + 1) << "ten particles and the all-clear banner";
    runClearPhase(game, p);
    EXPECT_EQ(cellAt(p, 20, 3).colour, 0x25) << "moved down with its flash cleared";
    EXPECT_EQ(rowText(p, 21), "..........");
}

TEST(LineClear, ClearDelayThenSpawnDelay) {
    Game game;
    PlayerState& p = freshGame(game);
    setRows(p, 1, {"XXXXXXXXXX", "X........."});
    checkLines(game, p);
    // 40 frames of clear phase follow, and then the 25-frame spawn delay.
    EXPECT_EQ(p.phaseTimer, 40);
    int frames = 0;
    while (p.phase == PhaseClear) {
        runPhaseMachine(game, p);
        ++frames;
    }
    EXPECT_EQ(frames, 40);
    EXPECT_EQ(p.phaseTimer, 25);
}

TEST(LineClear, AllClearQuadruplesTheGain) {
    Game game;
    PlayerState& p = freshGame(game);
    setRows(p, 1, {"XXXXXXXXXX"});
    p.activeFrames = 45;
    checkLines(game, p);
    EXPECT_EQ(p.score, 8u) << "single at level 0 gives 2, times 4";
    EXPECT_EQ(p.filledCells, 0);
    EXPECT_EQ(p.medalAllClear, 1);
}

TEST(LineClear, ReachingLevel999EntersTheEnding) {
    Game game;
    PlayerState& p = freshGame(game);
    p.level = 996;
    p.section = 9;
    // Four rows from 996 would reach 1000, and the level stops at 999. The clear timer is then 6
    // rather than 40.
    setRows(p, 1, {"XXXXXXXXXX", "XXXXXXXXXX", "XXXXXXXXXX", "XXXXXXXXXX", "X........."});
    checkLines(game, p);
    EXPECT_EQ(p.level, 999);
    EXPECT_EQ(p.phaseTimer, 6);
    runClearPhase(game, p);
    EXPECT_EQ(p.phase, PhaseEnding);
    EXPECT_EQ(p.phaseTimer, 0);
}

TEST(LineClear, ScoreStopsAt999999) {
    Game game;
    PlayerState& p = freshGame(game);
    // A single from here passes 999999, and the score holds at 999999.
    p.score = 999990;
    setRows(p, 1, {"XXXXXXXXXX", "X........."});
    checkLines(game, p);
    EXPECT_EQ(p.score, 999999u);
}

}  // namespace
