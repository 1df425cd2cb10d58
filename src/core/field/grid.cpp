/*
 * Whole-well helpers: emptiness and filled-cell counts over the inner playfield, the rebuild of
 * floor and walls, and the per-frame lock-flash countdown.
 */
#include "core/field/field.h"

int isWellEmpty(const PlayerState& player) {
    // These bounds skip floor row 0, the top row and both wall columns.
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
            bool wall = r == 0 || c == 0 || c == player.cols - 1;
            cellAt(player, r, c) = FieldCell{0, static_cast<uint8_t>(wall ? 1 : 0), 0, 0, 0};
        }
    }
}

namespace {

void stepFlash(FieldCell& cell) {
    const int counter = (cell.colour >> 4) & 7;
    // A counter of 1 ends the flash; otherwise bits 4-6 drop by one, so 3 becomes 2, while mask
    // 0x8F keeps bit 7 and the colour nibble.
    if (counter - 1 == 0) {
        cell.colour = static_cast<uint8_t>(cell.colour & ~CellFlash);
    } else {
        const int next = (counter - 1) & 7;
        cell.colour = static_cast<uint8_t>((cell.colour & 0x8F) | (next << 4));
    }
}

}  // namespace

void stepWellFlashes(PlayerState& player) {
    for (FieldCell* cell = player.cells; cell != player.cells + player.rows * player.cols; ++cell)
        if (isShownBlock(*cell) && (cell->colour & CellFlash)) stepFlash(*cell);
}
