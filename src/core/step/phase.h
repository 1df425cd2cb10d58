// The per-player phase machine: it owns every change of phase. The rules it
// calls (spawn, gravity, line clears) report what happened; the machine enters
// the next phase and starts the effects.
#pragma once
#include <cstdint>

#include "core/step/game_value.h"

void runPhaseMachine(Game& game, PlayerState& player);
void enterFall(PlayerState& player);
void enterLock(PlayerState& player);
void enterClear(PlayerState& player);
void enterDelay(PlayerState& player, bool afterClear);
// After a lock: clears the full rows, scores, and enters the clear or the delay.
void checkLines(Game& game, PlayerState& player);
void runIntro(DrawQueueStorage& queue, PlayerState& player);
void runDelay(PlayerState& player);
void runNext(PlayerState& player);
