// Piece mechanics: collision, randomizer and spawn, rotation, shift, gravity and lock.
#pragma once
#include <cstdint>

#include "game/player.h"

// 1 when the active piece's shape in `rotation` at (row, column) meets a blocking cell.
int collides(const PlayerState& player, int16_t row, int16_t column, uint8_t rotation);

// One generator step: a piece value 0 to 6.
uint8_t nextRandom(PlayerState& player);
// Draws a value through the history filter and shifts it into the history.
uint8_t drawPieceValue(PlayerState& player);
void spawnPiece(PlayerState& player);

// 0 when the turn to `target` can be made (posX kicked if needed), 1 when not.
int tryRotate(PlayerState& player, int16_t row, int16_t column, uint8_t target);
void rotatePiece(PlayerState& player);

void shiftPiece(PlayerState& player);

int32_t lookupGravity(const PlayerState& player);
int32_t dropTarget(const PlayerState& player, int32_t gravity);
void stepGravity(PlayerState& player, int32_t gravity);
void updateActivePiece(PlayerState& player);
void lockPiece(PlayerState& player);
