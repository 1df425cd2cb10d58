// Creation, copy and restart of a player; the per-frame entry.
#pragma once
#include <cstdint>

#include "game/player.h"

PlayerState& createPlayer(PlayerState& player, PlayerState* opponent, uint8_t index, uint16_t mode, uint32_t state);
PlayerState& copyPlayer(PlayerState& destination, const PlayerState& source);
// Called by the frame loop for player 0, then player 1.
void updatePlayer(PlayerState& player);
