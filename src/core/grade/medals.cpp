// Section times and the six medals.
#include <algorithm>

#include "core/data/timing.h"
#include "core/grade/grade.h"
#include "core/state/clock.h"

namespace {

constexpr uint8_t MedalGold = 3;
constexpr uint8_t skillThresholds[3] = {10, 20, 35};
constexpr uint8_t recoveryThresholds[3] = {1, 2, 4};
constexpr uint8_t comboChainValues[3] = {4, 5, 7};
constexpr uint16_t rotateCheckpoints[3] = {300, 700, LevelCap};
// Least average of counted rotations per piece, in tenths.
constexpr uint32_t rotateAverageTenths = 12;
constexpr uint16_t rotateSumCap = 3000;
constexpr uint16_t recoveryHigh = 150;
constexpr uint16_t recoveryLow = 70;

void raiseMedal(uint8_t& medal, uint8_t level) { medal = std::max(medal, level); }

// Gold lowers the section's limit to the time achieved, for the rest of the run.
void judgeSectionTime(PlayerState& player, int s, uint32_t (&sectionTimeLimit)[10]) {
    const uint32_t t = clockFrames(player.sectionTimes[s]);
    const uint32_t limit = sectionTimeLimit[s];
    uint8_t reached = 0;
    if (t < limit) {
        reached = 3;
        sectionTimeLimit[s] = t;
    } else if (t < limit + 300) {
        reached = 2;
    } else if (t < limit + 600) {
        reached = 1;
    }
    raiseMedal(player.medalSectionTime, reached);
}

}  // namespace

void checkSections(PlayerState& player, uint32_t (&sectionTimeLimit)[10]) {
    for (int k = player.section; k < 10; ++k) {
        if (player.level < sectionBoundary[k]) continue;
        const int ended = player.section;
        endSection(player);
        judgeSectionTime(player, ended, sectionTimeLimit);
        if (player.section < 9) ++player.section;
    }
}

void endSection(PlayerState& player) {
    clockDifference(player.clock, player.sectionStartClock, player.sectionTimes[player.section]);
    player.sectionStartClock = player.clock;
}

void skillStep(PlayerState& player) {
    player.quadCount = static_cast<uint8_t>(player.quadCount + 1);
    if (player.medalSkill < MedalGold && player.quadCount >= skillThresholds[player.medalSkill]) ++player.medalSkill;
}

void comboStep(PlayerState& player, uint8_t chain) {
    for (int i = 0; i < 3; ++i) {
        if (chain == comboChainValues[i]) {
            raiseMedal(player.medalCombo, static_cast<uint8_t>(i + 1));
            return;
        }
    }
}

void allClearStep(PlayerState& player) {
    if (player.filledCells == 0 && player.medalAllClear < MedalGold) ++player.medalAllClear;
}

// A recovery is a descent from at least 150 filled cells to at most 70.
void recoveryStep(PlayerState& player) {
    if (player.medalRecovery == MedalGold) return;
    if (player.medalFlags & RecoveryArmed) {
        if (player.filledCells > recoveryLow) return;
        player.recoveryCount = static_cast<uint8_t>(player.recoveryCount + 1);
        player.medalFlags &= static_cast<uint8_t>(~RecoveryArmed);
        if (player.recoveryCount >= recoveryThresholds[player.medalRecovery]) ++player.medalRecovery;
    } else if (player.filledCells >= recoveryHigh) {
        player.medalFlags |= RecoveryArmed;
    }
}

void rotateStep(PlayerState& player) {
    if (player.medalRotate == MedalGold) {
        player.rotationCount = 0;
        return;
    }
    player.rotationCount = std::min<uint16_t>(player.rotationCount, 4);
    if (player.rotateSum < rotateSumCap) player.rotateSum = static_cast<uint16_t>(player.rotateSum + player.rotationCount);
    player.rotatePieces = static_cast<uint16_t>(player.rotatePieces + 1);
    player.rotationCount = 0;

    // The game ends at the last checkpoint, so the stage never needs a fourth entry.
    if (player.rotateStage >= 3 || player.level < rotateCheckpoints[player.rotateStage]) return;
    ++player.rotateStage;
    if (player.rotatePieces > 0 && player.rotateSum * 10u / player.rotatePieces >= rotateAverageTenths)
        player.medalRotate = player.rotateStage;
    player.rotatePieces = 0;
    player.rotateSum = 0;
}
