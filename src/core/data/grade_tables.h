// Grading constants.
#pragma once
#include <cstdint>

// Row g (internal grade 0-50): points for 1-4 rows, then the decay interval.
extern const uint8_t gradePointTable[51][5];
// Row = comboChain 0-9: multiplier in tenths for 1-4 rows.
extern const uint8_t comboMultiplier[10][4];
// Displayed grade g rises while internalGrade > gradeThresholds[g].
extern const uint8_t gradeThresholds[17];
