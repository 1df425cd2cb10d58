// Creation, copy and restart of a player; the per-frame entry.
#pragma once
#include <cstdint>

#include "core/step/game_value.h"

// A new player: its well empty, its randomizer seeded from `startTick`.
PlayerState& createPlayer(PlayerState& player, uint8_t opponent, uint8_t index, uint16_t mode, uint32_t state,
                          uint32_t startTick);
PlayerState& copyPlayer(PlayerState& destination, const PlayerState& source);
// Called by the game's frame step for player 0, then player 1.
void updatePlayer(Game& game, PlayerState& player);
