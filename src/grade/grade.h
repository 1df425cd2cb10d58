// Grade points, the displayed grade, section times and medals.
#pragma once
#include <cstdint>

#include "game/player.h"

// Each of these takes the player by non-const reference and returns nothing, so every result is
// left in the player's state.
void addGradePoints(PlayerState& player, int n);
void updateGrade(PlayerState& player);
void decayGradePoints(PlayerState& player);

void checkSections(PlayerState& player);
void endSection(PlayerState& player);
void skillStep(PlayerState& player);
void comboStep(PlayerState& player, uint8_t chain);
void allClearStep(PlayerState& player);
void recoveryStep(PlayerState& player);
void rotateStep(PlayerState& player);
