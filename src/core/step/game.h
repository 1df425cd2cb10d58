// One game as one value: both players (their wells and frame buttons inside),
// the section time limits, the frame counter, the picture, the draw queue, the
// actors and the effects' random numbers. No pointers into itself, so a copy
// is a snapshot: tests, benchmarks and the autoplayer copy and restore with =.
//
// Called by the host's frame loop: startGame once, then stepGame every frame.
// The game knows nothing of terminals, files or clocks; the loop gives it the
// start tick and each frame's buttons.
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

// Whether a frame builds its picture in `cellBuffer`. Skip: for runs nobody
// watches; the game goes on exactly the same.
enum class Picture : uint8_t { Draw, Skip };

// A new game from `startTick` (the piece randomizer's seed): both players set
// up, player 0 asked to restart into its intro in the first frame.
void startGame(Game& game, uint32_t startTick);
// One frame: the buttons of both players (raw bits), the last frame's queue
// drawn into a cleared `cellBuffer`, both players updated and queued, the actors.
void stepGame(Game& game, const ButtonBits (&rawButtons)[2], Picture picture = Picture::Draw);
// The picture of the frame just stepped (its queue) into `cells`, cleared
// first: what the next step draws into `cellBuffer`, ready a frame sooner for
// a host that shows it. Reads only; returns the cells written.
int drawPicture(const Game& game, CellBuffer& cells);
// Player 0's stack has topped out.
bool gameOver(const Game& game);
// The coming frame can top player 0 out: its next piece is about to enter.
bool mayTopOut(const Game& game);
