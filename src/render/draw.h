// Drawing a frame: the queued requests of the last frame go into the cell
// buffer in depth order, a queued well through its player's view. Called by the
// game's frame step (game/game.h) after it clears the buffer.
#pragma once

#include "game/player.h"
#include "render/cells.h"
#include "render/queue.h"

// Draws and empties the queue; returns the cells written. Without `cells` only
// what drawing changes in the game happens (a queued well's lock flash counts
// down), for runs whose pictures nobody looks at.
int flushDrawQueue(DrawQueueStorage& queue, PlayerState (&players)[2], CellBuffer* cells);
