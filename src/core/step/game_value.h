// One game as one value: both players (their wells and frame buttons inside),
// the section time limits, the frame counter, the picture, the draw queue, the
// actors and the effects' random numbers. No pointers into itself, so a copy
// is a snapshot: tests, benchmarks and the autoplayer copy and restore with =.
// Apart from the step (game.h), so the parts of the step can use the value.
#pragma once
#include <cstdint>

#include "core/fx/effects.h"
#include "core/render/cells.h"
#include "core/render/queue.h"
#include "core/state/player.h"

struct Game {
    PlayerState players[2];
    uint32_t sectionTimeLimit[10] = {5400, 5400, 5400, 5400, 5400, 5400, 5400, 5400, 5400, 5400};
    uint32_t loopCounter = 0;
    uint32_t startTick = 0;
    CellBuffer cellBuffer;
    DrawQueueStorage drawQueue;
    ActorPool actorPool;
    uint32_t effectRngState = 0;
};
