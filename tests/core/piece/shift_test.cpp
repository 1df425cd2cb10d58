/*
 * Tests shiftPiece, which moves the active piece sideways once per frame. A new press moves one
 * column at once. A held direction then waits a delay that depends on the level and after that
 * moves one column every frame. Each test builds a game with the fixture, places a piece, feeds
 * button states frame by frame through press, and reads back the column and shiftCounter.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/piece/piece.h"
#include "support/game_fixture.h"

using namespace kovatest;

namespace {

// Runs shiftPiece over frames with the given raw buttons; returns the column after each frame.
std::string columnsOver(PlayerState& p, const std::string& frames) {
    // One character per frame: 'L', 'R' and 'B' (both) map to button bits, and any other character
    // means no buttons. The column is then appended as a single digit, so it reads correctly only
    // for columns 0 to 9.
    std::string out;
    for (char f : frames) {
        press(p, f == 'L' ? BtnLeft : f == 'R' ? BtnRight : f == 'B' ? (BtnLeft | BtnRight) : 0);
        shiftPiece(p);
        out += static_cast<char>('0' + fixedInt(p.posX));
    }
    return out;
}

TEST(Shift, AutoRepeatAfterTheDelay) {
    Game game;
    PlayerState& p = freshGame(game);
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
        Game game;
        PlayerState& p = freshGame(game);
        p.level = c.level;
        placePiece(p, 8, 0, 4, 12);
        // Starting at column 4, frame 0 moves to 5 and frames 1 to delay wait. So index delay is
        // still 5 and index delay+1 is the first repeat at 6.
        std::string cols = columnsOver(p, std::string(c.delay + 2, 'R'));
        EXPECT_EQ(cols[c.delay], '5') << c.level;
        EXPECT_EQ(cols[c.delay + 1], '6') << c.level;
    }
}

TEST(Shift, BothNewlyPressedMovesRight) {
    Game game;
    PlayerState& p = freshGame(game);
    placePiece(p, 8, 0, 4, 12);
    // Both directions newly pressed in the same frame resolve to Right: 4 becomes 5.
    EXPECT_EQ(columnsOver(p, "B"), "5");
}

TEST(Shift, NewLeftWhileChargedRightHeld) {
    Game game;
    PlayerState& p = freshGame(game);
    placePiece(p, 8, 0, 4, 12);
    // Right is held with the counter already charged. A newly pressed Left still wins the move and
    // takes the piece to column 3.
    p.shiftCounter = 14;
    p.heldButtons = BtnRight;
    press(p, BtnLeft | BtnRight);
    shiftPiece(p);
    EXPECT_EQ(fixedInt(p.posX), 3);
    EXPECT_EQ(p.shiftCounter, 1) << "reset by Left, counted by Right";
    press(p, BtnLeft | BtnRight);
    shiftPiece(p);
    EXPECT_EQ(p.shiftCounter, 3) << "counts twice per frame";
}

TEST(Shift, BlockedMoveLeavesTheCounter) {
    Game game;
    PlayerState& p = freshGame(game);
    // A move into the wall changes neither the column nor the counter.
    placePiece(p, 8, 0, 1, 12);  // at the left wall
    press(p, BtnLeft);
    shiftPiece(p);
    EXPECT_EQ(fixedInt(p.posX), 1);
    EXPECT_EQ(p.shiftCounter, 0);
}

}  // namespace
