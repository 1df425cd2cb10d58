// Scoring and level advance: called by the phase machine once per locked piece.
#include "core/field/field.h"
#include "core/grade/grade.h"

namespace {

// Combo growth by rows cleared; a lock without a clear resets the combo instead.
constexpr uint16_t comboGrowth[5] = {0, 0, 2, 4, 6};

void advanceLevelAndCombo(PlayerState& player, int n) {
    if (n == 0) {
        player.combo = 1;
        return;
    }
    player.combo = static_cast<uint16_t>(player.combo + comboGrowth[n]);
    player.level = static_cast<uint16_t>(player.level + n);
}

}  // namespace

uint32_t scoreLines(PlayerState& player, int n, uint32_t (&sectionTimeLimit)[10]) {
    advanceLevelAndCombo(player, n);
    addGradePoints(player, n);
    updateGrade(player);
    if (n > 0) checkSections(player, sectionTimeLimit);

    // The quarter-level term uses the level before the cap, the half-level term after it.
    const uint32_t q = (player.level + 3u) / 4u;
    if ((player.mode & ModeFlags::Master) && EndingRules && player.level >= LevelCap) player.level = LevelCap;

    const uint32_t base = q + player.softDropFrames + 2u * player.dropRows;
    uint32_t gain = base * player.combo * static_cast<uint32_t>(n);
    if (gain != 0) gain += (player.level + 1u) / 2u;

    // Locking faster than the lock delay earns 7 points a frame.
    const int fastFrames = player.lockDelay - player.activeFrames;
    if (fastFrames > 0 && gain != 0) gain += 7u * static_cast<uint32_t>(fastFrames);
    return gain;
}
