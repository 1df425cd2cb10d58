// Level-dependent delays from level 500 on; entry for level L at L - 500.
#pragma once
#include <array>
#include <cstdint>

extern const std::array<uint8_t, 501> clearDelayTable;
extern const std::array<uint8_t, 501> spawnDelayTable;
extern const std::array<uint8_t, 501> lockDelayTable;
