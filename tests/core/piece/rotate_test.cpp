/*
 * Tests rotatePiece on pieces placed in an empty well at row 12, away from the floor. A new press
 * of A, S or D turns the piece. When the turned piece doesn't fit, it may be kicked one column,
 * with the right preferred. Each turn that succeeds adds one to rotationCount, and holding a
 * button turns only once.
 */
#include <gtest/gtest.h>

#include "core/piece/piece.h"
#include "support/game_fixture.h"

using namespace kovatest;

namespace {

struct RotateCase {
    const char* what;
    uint8_t shape, rotation;
    int16_t column;
    ButtonBits pressed;
    uint8_t endRotation;
    int16_t endColumn;
};

// Rotation tested in mid-air (row 12) so the kicks are about walls only.
TEST(Rotation, TurnsAndKicks) {
    // For example, the L at column 9 can't turn in place, so it turns at column 8.
    const RotateCase cases[] = {
        {"T upright at the left wall kicks right", 8, 1, 0, BtnS, 0, 1},
        {"upright I at the left wall never kicks", 2, 1, -1, BtnA, 1, -1},
        {"upright I with room turns", 2, 1, 5, BtnA, 2, 5},
        {"upright I at column 8 fails at the right wall", 2, 1, 8, BtnA, 1, 8},
        {"L at the right wall kicks left", 6, 3, 9, BtnS, 2, 8},
        {"A and S together: one counter-clockwise turn", 8, 0, 4, BtnA | BtnS, 1, 4},
        {"O turns anywhere", 7, 0, 4, BtnD, 1, 4},
    };
    for (const RotateCase& c : cases) {
        Game game;
        PlayerState& p = freshGame(game);
        placePiece(p, c.shape, c.rotation, c.column, 12);
        press(p, c.pressed);
        // Counts are compared rather than absolute values, so the check holds whatever placePiece
        // leaves in rotationCount.
        uint16_t before = p.rotationCount;
        rotatePiece(p);
        EXPECT_EQ(p.rotation, c.endRotation) << c.what;
        EXPECT_EQ(fixedInt(p.posX), c.endColumn) << c.what;
        EXPECT_EQ(p.rotationCount - before, c.endRotation != c.rotation ? 1 : 0) << c.what;
        // The low 16 bits of posX stay 0 because kicks only change whole columns.
        EXPECT_EQ(p.posX & 0xFFFF, 0) << "the fraction is never touched";
    }
}

TEST(Rotation, BlockAboveTheCentreForbidsTheKick) {
    Game game;
    PlayerState& p = freshGame(game);
    placePiece(p, 8, 0, 4, 12);  // T flat: centre column is well column 5
    cellAt(p, 12, 5).colour = 0x18;  // above the centre cell, box row 0 of both turns
    for (ButtonBits b : {BtnA, BtnS}) {
        // Clearing the held buttons makes each press a new one, so both turn directions are tried.
        p.heldButtons = 0;
        press(p, b);
        rotatePiece(p);
        // Neither the turn in place nor a kick is allowed.
        EXPECT_EQ(p.rotation, 0);
        EXPECT_EQ(fixedInt(p.posX), 4);
    }
}

TEST(Rotation, PrefersTheKickToTheRight) {
    Game game;
    PlayerState& p = freshGame(game);
    placePiece(p, 5, 1, 4, 12);  // J upright; rotation 2 needs box row 1 column 0 = well (11, 4)
    // The turn in place is blocked, so the piece ends at column 5, one to the right.
    cellAt(p, 11, 4).colour = 0x18;
    press(p, BtnD);
    rotatePiece(p);
    EXPECT_EQ(p.rotation, 2);
    EXPECT_EQ(fixedInt(p.posX), 5);
}

TEST(Rotation, HoldingTurnsOnce) {
    Game game;
    PlayerState& p = freshGame(game);
    placePiece(p, 8, 0, 4, 12);
    for (int frame = 0; frame < 5; ++frame) {
        press(p, BtnD);
        // press is repeated each frame, but only the first counts as a new press.
        rotatePiece(p);
    }
    EXPECT_EQ(p.rotation, 1);
    EXPECT_EQ(p.rotationCount, 1);
}

}  // namespace
