// The well grid, line clears and scoring.
#pragma once
#include <cstdint>

#include "game/player.h"

inline bool isOccupied(const FieldCell& cell) { return cell.colour != 0 || (cell.attr & 0xBF) != 0; }
inline FieldCell& cellAt(const PlayerState& player, int row, int column) {
    return player.cells[row * player.cols + column];
}
int isWellEmpty(const PlayerState& player);
uint16_t countFilledCells(const PlayerState& player);
void resetGrid(PlayerState& player);

void checkLines(PlayerState& player);
void removeFullRows(PlayerState& player, uint32_t rowMask);
void collapseRows(PlayerState& player);

// Advances level and combo for a lock of n full rows and returns the score gain.
uint32_t scoreLines(PlayerState& player, int n);
