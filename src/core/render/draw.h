// Drawing a frame: the queued requests go into the cell buffer in depth order,
// a queued well through its player's view. Drawing only reads: what the game
// changes as a frame is drawn (the lock flash) is the game's own step.
#pragma once

#include "core/render/cells.h"
#include "core/render/queue.h"
#include "core/state/player.h"

// Draws the queue's items over `cells`; returns the cells written.
int drawQueuedItems(const DrawQueueStorage& queue, const PlayerState (&players)[2], CellBuffer& cells);
// The player whose well a queued item draws, or null.
int wellOwner(const DrawItem& item);
