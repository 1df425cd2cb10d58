// The game's step: a new game, one frame, its picture, its end.
//
// Called by the host's session: startGame once, then stepGame every frame.
// The game knows nothing of terminals, files or clocks; the loop gives it the
// start tick and each frame's buttons.
#pragma once
#include <cstdint>

#include "core/render/cells.h"
#include "core/state/player.h"
#include "core/step/game_value.h"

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
