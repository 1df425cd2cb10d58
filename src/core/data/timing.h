// Level-dependent delays from level 500 on; entry for level L at L - 500.
#pragma once
#include <array>
#include <cstdint>

#include "core/state/player.h"

extern const std::array<uint8_t, 501> clearDelayTable;
extern const std::array<uint8_t, 501> spawnDelayTable;
extern const std::array<uint8_t, 501> lockDelayTable;

// The level at which each section ends; the last one ends the game.
constexpr uint16_t sectionBoundary[10] = {100, 200, 300, 400, 500, 600, 700, 800, 900, LevelCap};
