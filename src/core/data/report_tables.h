// Tables used by the game-over report.
#pragma once
#include <cstdint>

extern const uint8_t frameToHundredths[60];
extern const char16_t gradeNames[20][2];
// Terminated names, None to Gold.
extern const char16_t medalNames[4][7];
