// Line clears: finding full rows, emptying them, and the collapse after the
// clear delay. The phase machine decides what follows and starts the effects.
#include "core/field/field.h"

namespace {

bool rowFull(const PlayerState& player, int row) {
    for (int c = 1; c <= player.cols - 2; ++c)
        if (!isOccupied(cellAt(player, row, c))) return false;
    return true;
}

// Moves every row above `row` down by one and empties the hidden row.
void dropRowsAbove(PlayerState& player, int row) {
    for (int i = row; i <= player.rows - 2; ++i) {
        for (int c = 1; c <= player.cols - 2; ++c) {
            FieldCell& cell = cellAt(player, i, c);
            cell = cellAt(player, i + 1, c);
            cell.colour &= static_cast<uint8_t>(~CellFlash);
        }
    }
    for (int c = 1; c <= player.cols - 2; ++c) cellAt(player, player.rows - 1, c) = FieldCell{};
}

}  // namespace

uint32_t findFullRows(const PlayerState& player) {
    uint32_t mask = 0;
    for (int r = 1; r <= player.rows - 2; ++r)
        if (rowFull(player, r)) mask |= 1u << r;
    return mask;
}

void addScore(PlayerState& player, uint32_t gain) {
    uint32_t sum = player.score + gain;
    player.score = sum > 999999 ? 999999 : sum;
}

void removeFullRows(PlayerState& player, uint32_t rowMask) {
    for (int r = 1; r <= player.rows - 2; ++r) {
        if (!(rowMask & (1u << r))) continue;
        for (int c = 1; c <= player.cols - 2; ++c) {
            FieldCell& cell = cellAt(player, r, c);
            cell.attr = 0;
            cell.colour = 0;
            cell.item = 0;
        }
    }
}

bool collapseRows(PlayerState& player) {
    player.phaseTimer -= 1;
    if (player.phaseTimer != 0) return false;
    uint32_t m = player.clearedRows;
    uint32_t b = 1;
    while (m != 0) {
        if (m & (1u << b)) {
            dropRowsAbove(player, static_cast<int>(b));
            // The marks above b move down with their rows; bit b is gone.
            m = (m >> 1) & ((~(1u << b)) >> 1);
        } else {
            b += 1;
        }
    }
    player.clearedRows = 0;
    return true;
}
