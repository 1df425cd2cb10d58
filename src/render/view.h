// A player's view: pieces, well background, frame and contents.
#pragma once
#include <cstdint>

#include "game/player.h"

enum PieceKind : int { PieceActive = 0, PieceNext = 1, PieceShadow = 2 };

void drawPlayerView(PlayerState& player);
void drawPiece(PlayerState& player, int kind);
void queueWell(PlayerState& player);
int renderWell(PlayerState& player, int16_t x, int16_t y);
// Shade level from a lock timer (also used by the particles).
int shadeFromTimer(int timer);
