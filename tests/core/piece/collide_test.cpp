/*
 * Tests collides, which gives 1 when a piece overlaps a wall, the floor or a blocking cell, and 0
 * otherwise. The piece has a given shape and rotation, and (row, column) is where its box's
 * top-left sits in the well, with box rows going down. Well columns run 1 to 10, and rows count up
 * from the floor at 0.
 */
#include <gtest/gtest.h>

#include "core/piece/piece.h"
#include "support/game_fixture.h"

using namespace kovatest;

namespace {

struct CollideCase {
    const char* what;
    uint8_t shape, rotation;
    int16_t row, column;
    int expected;
};

TEST(Collides, EmptyWellBoundaries) {
    Game game;
    PlayerState& p = freshGame(game);
    // From column 8, the T's box columns 0 to 2 land on well columns 8 to 10. From column 9 they
    // land on 9 to 11.
    const CollideCase cases[] = {
        {"T flat at column 8 fits", 8, 0, 21, 8, 0},
        {"T flat at column 9 meets the right wall", 8, 0, 21, 9, 1},
        {"J flat at column 0 meets the left wall", 5, 0, 21, 0, 1},
        {"upright I at column -1 fits (empty box columns untested)", 2, 1, 21, -1, 0},
        {"upright I at column -2 is in the wall", 2, 1, 21, -2, 1},
        {"T flat resting on the floor fits", 8, 0, 3, 4, 0},
        {"T flat one row lower meets the floor", 8, 0, 2, 4, 1},
        {"flat I lowest on row 1 fits", 2, 0, 2, 4, 0},
        {"flat I on row 0 meets the floor", 2, 0, 1, 4, 1},
    };
    for (const CollideCase& c : cases) {
        p.pieceShape = c.shape;
        EXPECT_EQ(collides(p, c.row, c.column, c.rotation), c.expected) << c.what;
    }
}

TEST(Collides, EveryShapeFitsAtEntryInEveryRotation) {
    Game game;
    PlayerState& p = freshGame(game);
    // Shapes 2 to 8 all fit at row 21, column 4, in every rotation.
    for (uint8_t shape = 2; shape <= 8; ++shape) {
        p.pieceShape = shape;
        for (uint8_t r = 0; r < 4; ++r) EXPECT_EQ(collides(p, 21, 4, r), 0) << int(shape) << "/" << int(r);
    }
}

TEST(Collides, OnlyColourOrAttrBitsOtherThan0x40Block) {
    Game game;
    PlayerState& p = freshGame(game);
    p.pieceShape = 7;  // O: box columns 1 and 2, rows 1 and 2
    FieldCell& cell = cellAt(p, 10, 5);
    // Attribute 0x40 alone does not block, while 0x41 does.
    cell.attr = 0x40;
    EXPECT_EQ(collides(p, 11, 4, 0), 0);
    cell.attr = 0x41;
    EXPECT_EQ(collides(p, 11, 4, 0), 1);
    // A non-zero colour blocks too. The O covers the same cells in every rotation, so each one
    // collides.
    cell = FieldCell{0, 0x17, 0, 0, 0};  // settled block after its flash
    for (uint8_t r = 0; r < 4; ++r) EXPECT_EQ(collides(p, 11, 4, r), 1);
}

}  // namespace
