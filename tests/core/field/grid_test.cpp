/*
 * Checks a fresh well's layout and which rows `isWellEmpty` and `countFilledCells` look at. It
 * also checks that each player's well is separate.
 */
#include <gtest/gtest.h>

#include "support/game_fixture.h"

using namespace kovatest;

namespace {

TEST(Grid, FreshWellHasWallsAndFloorOnly) {
    Game game;
    PlayerState& p = freshGame(game);
    // Rows 0 to 21 and columns 0 to 11: row 0 is the floor and columns 0 and 11 are walls, all
    // colour 1, and the inside starts at 0.
    for (int r = 0; r < 22; ++r)
        for (int c = 0; c < 12; ++c) {
            bool wall = r == 0 || c == 0 || c == 11;
            EXPECT_EQ(cellAt(p, r, c).colour, wall ? 1 : 0) << r << "," << c;
            EXPECT_EQ(isOccupied(cellAt(p, r, c)), wall);
        }
    EXPECT_EQ(isWellEmpty(p), 1);
    EXPECT_EQ(countFilledCells(p), 0);
    // Each player has a well of its own.
    const PlayerState& other = game.players[1];
    EXPECT_EQ(cellAt(other, 0, 0).colour, 1);
    cellAt(p, 5, 5).colour = 0x13;
    EXPECT_EQ(cellAt(other, 5, 5).colour, 0);
    EXPECT_EQ(isWellEmpty(other), 1);
}

TEST(Grid, HiddenRowIsNeitherExaminedNorCounted) {
    Game game;
    PlayerState& p = freshGame(game);
    // Row 21 is left out of both checks, so a block there still leaves the well empty and
    // uncounted.
    cellAt(p, 21, 5).colour = 0x15;
    EXPECT_EQ(isWellEmpty(p), 1);
    EXPECT_EQ(countFilledCells(p), 0);
    cellAt(p, 20, 5).colour = 0x15;  // settled, flash over
    cellAt(p, 1, 1).colour = 0xA2;   // still flashing
    EXPECT_EQ(isWellEmpty(p), 0);
    EXPECT_EQ(countFilledCells(p), 2);
}

}  // namespace
