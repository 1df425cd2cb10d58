// The well grid, line clears and scoring.
#pragma once
#include <cstdint>

#include "core/state/player.h"

inline bool isOccupied(const FieldCell& cell) { return cell.colour != 0 || (cell.attr & 0xBF) != 0; }
inline FieldCell& cellAt(PlayerState& player, int row, int column) { return player.cells[row * player.cols + column]; }
inline const FieldCell& cellAt(const PlayerState& player, int row, int column) {
    return player.cells[row * player.cols + column];
}
int isWellEmpty(const PlayerState& player);
// A block that shows in the picture: not empty, not wall or floor.
inline bool isShownBlock(const FieldCell& cell) { return (cell.colour & 0x0F) > 1; }
// The lock flash of the well's blocks counts down once for each frame the
// well is drawn (counter in bits 4-6; at 1 the flash ends).
void stepWellFlashes(PlayerState& player);
uint16_t countFilledCells(const PlayerState& player);
void resetGrid(PlayerState& player);

// Bit r set for each full row r of the playfield.
uint32_t findFullRows(const PlayerState& player);
// Empties the marked rows; the rows above stay until the collapse.
void removeFullRows(PlayerState& player, uint32_t rowMask);
// Counts the clear delay down; when it runs out the rows above the cleared
// ones fall, and it returns true.
bool collapseRows(PlayerState& player);

// Advances level and combo for a lock of n full rows, judges sections against
// the game's `sectionTimeLimit`, and returns the score gain.
uint32_t scoreLines(PlayerState& player, int n, uint32_t (&sectionTimeLimit)[10]);
// Adds a gain to the score, which stops at 999999.
void addScore(PlayerState& player, uint32_t gain);
