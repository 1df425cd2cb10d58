// A player's view: pieces, well background, frame and contents.
#pragma once
#include <cstdint>

#include "core/render/cells.h"
#include "core/render/queue.h"
#include "core/state/player.h"

enum PieceKind : int { PieceActive = 0, PieceNext = 1, PieceShadow = 2 };

// Queues what the player's state flags show; called after the player's update.
void drawPlayerView(DrawQueueStorage& queue, const PlayerState& player);
void drawPiece(DrawQueueStorage& queue, const PlayerState& player, int kind);
void queueWell(DrawQueueStorage& queue, const PlayerState& player);
// Draws the grid's blocks (a queued well); a flashing block shows the flash colour.
int renderWell(CellBuffer& cells, const PlayerState& player, int16_t x, int16_t y);
// Shade level from a lock timer (also used by the particles).
int shadeFromTimer(int timer);
