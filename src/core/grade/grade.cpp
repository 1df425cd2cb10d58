// Grade points, internal grade and displayed grade.
#include <algorithm>

#include "core/data/grade_tables.h"
#include "core/grade/grade.h"

namespace {

constexpr uint16_t TopGrade = 17;

const uint8_t* gradeRow(const PlayerState& player) { return gradePointTable[std::min<int>(player.internalGrade, 50)]; }

// Chains longer than the table keep the multiplier of its last row.
const uint8_t* comboRow(const PlayerState& player) { return comboMultiplier[std::min<int>(player.comboChain, 9)]; }

int levelFactor(uint16_t level) {
    if (level >= 750) return 4;
    if (level >= 500) return 3;
    if (level >= 250) return 2;
    return 1;
}

// Points above 100 are lost: one lock raises the internal grade by at most one.
void awardPoints(PlayerState& player, int points) {
    const int sum = player.gradePoints + points;
    if (sum >= 100) {
        player.internalGrade = static_cast<uint8_t>(std::min<int>(player.internalGrade, 51) + 1);
        player.gradeDecayTimer = 0;
        player.gradePoints = 0;
    } else {
        player.gradePoints = static_cast<uint8_t>(sum);
    }
}

}  // namespace

void addGradePoints(PlayerState& player, int n) {
    if (n == 0) {
        player.comboChain = 0;
        player.prevCombo = 0;
        return;
    }
    if (n == 4) skillStep(player);

    // The chain is read before this lock can extend it.
    const int product = gradeRow(player)[n - 1] * comboRow(player)[n - 1];
    const int points = (product + 9) / 10 * levelFactor(player.level);
    awardPoints(player, points);

    // The combo grows only on multi-row clears, so this counts exactly those.
    if (player.prevCombo < player.combo && n > 1) {
        player.comboChain = static_cast<uint8_t>(player.comboChain + 1);
        comboStep(player, player.comboChain);
    }
    player.prevCombo = player.combo;
}

void updateGrade(PlayerState& player) {
    while (player.grade < TopGrade && player.internalGrade > gradeThresholds[player.grade]) ++player.grade;
}

void decayGradePoints(PlayerState& player) {
    if (player.combo > 1 || player.gradePoints == 0) return;
    player.gradeDecayTimer = static_cast<uint8_t>(player.gradeDecayTimer + 1);
    if (player.gradeDecayTimer >= gradeRow(player)[4]) {
        player.gradePoints = static_cast<uint8_t>(player.gradePoints - 1);
        player.gradeDecayTimer = 0;
    }
}
