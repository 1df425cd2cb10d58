// Grade points, the displayed grade, section times and medals.
#pragma once
#include <cstdint>

#include "core/state/player.h"

void addGradePoints(PlayerState& player, int n);
void updateGrade(PlayerState& player);
void decayGradePoints(PlayerState& player);

// Ends every section whose boundary the level has reached; a gold time lowers
// that section's limit in `sectionTimeLimit` for the rest of the run.
void checkSections(PlayerState& player, uint32_t (&sectionTimeLimit)[10]);
void endSection(PlayerState& player);
void skillStep(PlayerState& player);
void comboStep(PlayerState& player, uint8_t chain);
void allClearStep(PlayerState& player);
void recoveryStep(PlayerState& player);
void rotateStep(PlayerState& player);
