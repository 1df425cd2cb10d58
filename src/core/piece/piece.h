// Piece mechanics: collision, randomizer and spawn, rotation, shift, gravity and lock.
#pragma once
#include <cstdint>

#include "core/state/player.h"

// Where every piece enters the well: column 4, row 21. In 16.16 the row's
// fraction is full, as it is for a piece resting on a row.
constexpr int16_t EntryColumn = 4;
constexpr int16_t EntryRow = 21;
constexpr int32_t EntryX = EntryColumn << 16;
constexpr int32_t EntryY = (EntryRow << 16) | 0xFFFF;

// 1 when the active piece's shape in `rotation` at (row, column) meets a blocking cell.
int collides(const PlayerState& player, int16_t row, int16_t column, uint8_t rotation);

// One generator step: a piece value 0 to 6.
uint8_t nextRandom(PlayerState& player);
// Draws a value through the history filter and shifts it into the history.
uint8_t drawPieceValue(PlayerState& player);
enum class SpawnResult { Entered, ToppedOut };
// The next piece enters (the caller then starts its fall), or meets the stack
// and the game is over.
SpawnResult spawnPiece(PlayerState& player);

// 0 when the turn to `target` can be made (posX kicked if needed), 1 when not.
int tryRotate(PlayerState& player, int16_t row, int16_t column, uint8_t target);
void rotatePiece(PlayerState& player);

void shiftPiece(PlayerState& player);

int32_t lookupGravity(const PlayerState& player);
int32_t dropTarget(const PlayerState& player, int32_t gravity);
// True when the lock delay has run out: the caller locks the piece.
bool stepGravity(PlayerState& player, int32_t gravity);
// One frame of the falling piece; true when it is to lock.
bool updateActivePiece(PlayerState& player);
void lockPiece(PlayerState& player);
