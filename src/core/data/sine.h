// Quarter sine wave in 16.16: entry i = floor(65536 * sin(i * pi / 128)).
#pragma once
#include <cstdint>

extern const int32_t sineTable[65];
