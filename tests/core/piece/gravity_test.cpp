/*
 * Tests the falling phase of a piece through runPhaseMachine and the piece helpers. It covers
 * gravity, the lock delay, soft drop with Down, the Up drop's landing count, and lockPiece writing
 * cells into the well. Each frame sets the buttons with press and then runs one step of the phase
 * machine. A piece first reaches PhaseLock; the next frame writes it and moves to PhaseDelay.
 */
#include <gtest/gtest.h>

#include "core/piece/piece.h"
#include "core/step/phase.h"
#include "support/game_fixture.h"

using namespace kovatest;

namespace {

// A T piece resting flat on the floor of an empty well, as after its spawn frame.
PlayerState& restingT(Game& game, uint16_t level = 0) {
    PlayerState& p = freshGame(game);
    p.level = level;
    p.nextShape = 8;
    // spawnPiece takes its shape from nextShape, and the check confirms the piece entered.
    // enterFall then starts its fall.
    EXPECT_EQ(spawnPiece(p), SpawnResult::Entered);
    enterFall(p);
    return p;
}

// Runs PhaseFall frames with raw buttons until the lock; returns the frames taken.
int framesUntilLock(Game& game, PlayerState& p, ButtonBits raw, int limit = 100) {
    for (int frame = 1; frame <= limit; ++frame) {
        press(p, raw);
        runPhaseMachine(game, p);
        if (p.phase == PhaseLock) return frame;
    }
    return -1;
}

TEST(Gravity, RestsForTheLockDelayThenLocks) {
    Game game;
    PlayerState& p = restingT(game);
    // The lock delay at level 0 is 30 frames. Once the piece locks, ShadowShown is cleared, Locked
    // is set and the drop counters are zeroed.
    EXPECT_EQ(framesUntilLock(game, p, 0), 30);
    EXPECT_EQ(p.lockTimer, 0);
    EXPECT_FALSE(p.state & StateFlags::ShadowShown);
    EXPECT_TRUE(p.state & StateFlags::Locked);
    EXPECT_EQ(p.downReleased, 0);
    EXPECT_EQ(p.softDropFrames, 0);
    EXPECT_EQ(p.dropRows, 0);
    runPhaseMachine(game, p);  // the lock frame writes the piece
    // The T lies with its three-cell row on row 2 and its centre stem on row 1.
    EXPECT_EQ(rowText(p, 2), "...XXX....");
    EXPECT_EQ(rowText(p, 1), "....X.....");
    EXPECT_EQ(cellAt(p, 2, 4).colour, 0xA8);
    EXPECT_FALSE(p.state & StateFlags::PieceShown);
    EXPECT_EQ(p.phase, PhaseDelay);
}

TEST(Gravity, DownAloneLocksAtOnceBelowLevel900) {
    Game game;
    PlayerState& p = restingT(game);
    // Below level 900, Down locks a resting piece on the first frame and counts one soft-drop
    // frame.
    EXPECT_EQ(framesUntilLock(game, p, BtnDown), 1);
    EXPECT_EQ(p.softDropFrames, 1);
}

TEST(Gravity, DownWithADirectionNeitherLocksNorCounts) {
    Game game;
    PlayerState& p = restingT(game);
    press(p, BtnDown | BtnLeft);
    runPhaseMachine(game, p);
    EXPECT_EQ(p.phase, PhaseFall);
    // The piece moves one column left instead.
    EXPECT_EQ(fixedInt(p.posX), 3);
    EXPECT_EQ(p.softDropFrames, 0);
}

TEST(Gravity, FromLevel900DownMustBeReleasedFirst) {
    Game game;
    PlayerState& p = restingT(game, 901);
    p.downReleased = 0;  // Down held through from the previous lock
    p.heldButtons = BtnDown;
    // The held Down is ignored for locking, so the piece waits out the 17-frame delay at this
    // level. Every one of those frames still counts as soft drop.
    EXPECT_EQ(framesUntilLock(game, p, BtnDown), 17) << "locks when its own delay runs out";
    EXPECT_EQ(p.softDropFrames, 17);

    Game other;
    PlayerState& q = restingT(other, 901);
    q.downReleased = 0;
    q.heldButtons = BtnDown;
    // Releasing Down for one frame doesn't lock; pressing it again afterwards locks at once.
    EXPECT_EQ(framesUntilLock(other, q, 0, 1), -1) << "one frame released";
    EXPECT_EQ(framesUntilLock(other, q, BtnDown), 1);
}

TEST(Gravity, DroppingOverAGapReloadsTheLockDelay) {
    Game game;
    PlayerState& p = freshGame(game);
    setRows(p, 1, {"XXXXXXXXX.", "XXXXXXXXX."});  // a ledge two rows high, a hole in column 10
    placePiece(p, 2, 1, 7, 6);                   // upright I resting on the ledge in well column 9
    p.phase = PhaseFall;
    p.lockDelay = 30;
    p.lockTimer = 12;
    press(p, BtnRight);  // to column 10 (box column 2 -> well column 10)
    runPhaseMachine(game, p);
    EXPECT_EQ(fixedInt(p.posX), 8);
    EXPECT_EQ(fixedInt(p.posY), 4);
    EXPECT_EQ(p.lockTimer, 29);
}

TEST(Gravity, SameRowMovesDoNotReload) {
    Game game;
    PlayerState& p = restingT(game);
    for (int i = 0; i < 5; ++i) runPhaseMachine(game, p);
    // The timer counts down by one per frame from 30.
    EXPECT_EQ(p.lockTimer, 25);
    press(p, BtnRight);
    runPhaseMachine(game, p);
    press(p, BtnA);
    runPhaseMachine(game, p);
    // A sideways move and a turn on the same row don't reload it, so two more frames leave 23.
    EXPECT_EQ(p.lockTimer, 23);
}

TEST(Gravity, UpDropRecordsRowsWithoutMoving) {
    Game game;
    PlayerState& p = freshGame(game);
    placePiece(p, 8, 0, 4, 15);
    p.phase = PhaseFall;
    press(p, BtnUp);
    // updateActivePiece returns false here, and dropRows holds the distance to the landing row.
    EXPECT_FALSE(updateActivePiece(p));
    EXPECT_EQ(p.dropRows, 12) << "row 15 down to row 3";
    press(p, BtnUp);
    EXPECT_FALSE(updateActivePiece(p));
    EXPECT_EQ(p.dropRows, 12) << "already on the landing row";
}

TEST(Gravity, LockPieceWritesFlashingCells) {
    Game game;
    PlayerState& p = freshGame(game);
    placePiece(p, 3, 0, 4, 10);  // Z flat: (9,4) (9,5) (8,5) (8,6)
    lockPiece(p);
    int written = 0;
    // Scans the whole well to check that no cell besides the piece's four is written.
    for (int r = 1; r <= 21; ++r)
        for (int c = 1; c <= 10; ++c)
            if (cellAt(p, r, c).colour) {
                ++written;
                // Every written cell gets the same colour and a zero attribute.
                EXPECT_EQ(cellAt(p, r, c).colour, 0xA3);
                EXPECT_EQ(cellAt(p, r, c).attr, 0);
            }
    EXPECT_EQ(written, 4);
    EXPECT_EQ(rowText(p, 9), "...XX.....");
    EXPECT_EQ(rowText(p, 8), "....XX....");
}

}  // namespace
