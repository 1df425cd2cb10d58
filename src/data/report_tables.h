// Tables used by the game-over report.
#pragma once
#include <cstdint>

extern const uint8_t frameToHundredths[60];
extern const char16_t gradeNames[20][2];
extern const char16_t* const medalNames[4];
