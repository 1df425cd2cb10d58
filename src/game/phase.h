// The per-player phase machine and the phase entries with their timers.
#pragma once
#include <cstdint>

#include "game/player.h"

constexpr uint16_t sectionBoundary[10] = {100, 200, 300, 400, 500, 600, 700, 800, 900, 999};

void runPhaseMachine(PlayerState& player);
void enterFall(PlayerState& player);
void enterClear(PlayerState& player);
void enterDelay(PlayerState& player, bool afterClear);
void runIntro(PlayerState& player);
void runDelay(PlayerState& player);
void runNext(PlayerState& player);
