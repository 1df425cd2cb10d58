/*
 * Tests, counts and resets a player's well; the two tests scan only rows 1 to rows-2 and columns 1
 * to cols-2, so they skip the border.
 */
#include "field/field.h"

int isWellEmpty(const PlayerState& player) {
    for (int r = 1; r <= player.rows - 2; ++r)
        for (int c = 1; c <= player.cols - 2; ++c)
            if (isOccupied(cellAt(player, r, c))) return 0;
    return 1;
}

uint16_t countFilledCells(const PlayerState& player) {
    uint16_t count = 0;
    for (int r = 1; r <= player.rows - 2; ++r)
        for (int c = 1; c <= player.cols - 2; ++c)
            if (cellAt(player, r, c).colour & 0x0F) ++count;
    return count;
}

void resetGrid(PlayerState& player) {
    for (int r = 0; r < player.rows; ++r) {
        for (int c = 0; c < player.cols; ++c) {
            // Row 0 and both side columns become wall cells; the last row, rows-1, stays open.
            bool wall = r == 0 || c == 0 || c == player.cols - 1;
            cellAt(player, r, c) = FieldCell{0, static_cast<uint8_t>(wall ? 1 : 0), 0, 0, 0};
        }
    }
}
