/*
 * Checks the sideways shift of the active piece: each test places a piece, feeds frames of raw
 * buttons through press and shiftPiece, and compares the resulting columns or the shift counter
 * with the auto-repeat it expects from the level-dependent delay.
 */
#include <gtest/gtest.h>

#include <string>

#include "piece/piece.h"
#include "support/game_fixture.h"

using namespace kovatest;

namespace {

// Runs shiftPiece over frames with the given raw buttons; returns the column after each frame.
std::string columnsOver(PlayerState& p, const std::string& frames) {
    std::string out;
    for (char f : frames) {
        // 'L', 'R' and 'B' press Left, Right or both; any other character is a frame with nothing
        // held.
        press(f == 'L' ? BtnLeft : f == 'R' ? BtnRight : f == 'B' ? (BtnLeft | BtnRight) : 0);
        shiftPiece(p);
        // The column is written as one digit, so the pieces in these tests stay within columns 0
        // to 9.
        out += static_cast<char>('0' + fixedInt(p.posX));
    }
    return out;
}

TEST(Shift, AutoRepeatAfterTheDelay) {
    PlayerState& p = freshGame();
    placePiece(p, 8, 0, 7, 12);
    // Press frame moves, 14 frames wait, then one column per frame to the wall (column 1).
    EXPECT_EQ(columnsOver(p, std::string(22, 'L')), "6666666666666665432111");
    EXPECT_EQ(p.shiftCounter, 14);
}

TEST(Shift, DelayDependsOnTheLevel) {
    struct Case {
        uint16_t level;
        int delay;
    } cases[] = {{0, 14}, {499, 14}, {500, 8}, {899, 8}, {900, 6}, {999, 6}};
    for (const Case& c : cases) {
        PlayerState& p = freshGame();
        p.level = c.level;
        placePiece(p, 8, 0, 4, 12);
        std::string cols = columnsOver(p, std::string(c.delay + 2, 'R'));
        // With delay 14, frame 0 moves the piece from 4 to 5, frames 1 to 14 wait, and frame 15 is
        // the first repeat, to 6.
        EXPECT_EQ(cols[c.delay], '5') << c.level;
        EXPECT_EQ(cols[c.delay + 1], '6') << c.level;
    }
}

TEST(Shift, BothNewlyPressedMovesRight) {
    PlayerState& p = freshGame();
    placePiece(p, 8, 0, 4, 12);
    EXPECT_EQ(columnsOver(p, "B"), "5");
}

TEST(Shift, NewLeftWhileChargedRightHeld) {
    PlayerState& p = freshGame();
    placePiece(p, 8, 0, 4, 12);
    p.shiftCounter = 14;
    // Right was already held, so only Left counts as newly pressed in this frame.
    heldButtons[0] = BtnRight;
    press(BtnLeft | BtnRight);
    shiftPiece(p);
    EXPECT_EQ(fixedInt(p.posX), 3);
    EXPECT_EQ(p.shiftCounter, 1) << "reset by Left, counted by Right";
    press(BtnLeft | BtnRight);
    shiftPiece(p);
    EXPECT_EQ(p.shiftCounter, 3) << "counts twice per frame";
}

TEST(Shift, BlockedMoveLeavesTheCounter) {
    PlayerState& p = freshGame();
    placePiece(p, 8, 0, 1, 12);  // at the left wall
    press(BtnLeft);
    shiftPiece(p);
    EXPECT_EQ(fixedInt(p.posX), 1);
    EXPECT_EQ(p.shiftCounter, 0);
}

}  // namespace
