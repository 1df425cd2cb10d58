/*
 * Runs one frame of the falling piece in 16.16 positions, where a falling piece's y decreases.
 * updateActivePiece decays grade points, applies rotation and then shift, and records soft-drop
 * frames or the longest sonic drop. It then hands the gravity to stepGravity, which moves the
 * piece and runs the lock delay. dropTarget computes the landing row both for the fall and for the
 * drop distance.
 */
#include "core/data/shapes.h"
#include "core/field/field.h"
#include "core/grade/grade.h"
#include "core/piece/piece.h"

namespace {

constexpr int32_t MaxGravity = 0x140000;  // 20 rows per frame
constexpr int32_t OneRow = 0x10000;
constexpr ButtonBits Directions = BtnLeft | BtnRight | BtnDown | BtnUp;

// True only when `button` is the single direction held; a second held direction makes it false.
bool heldAlone(const PlayerState& player, ButtonBits button) {
    return (player.heldButtons & Directions) == button;
}

bool blockedAt(const PlayerState& player, int32_t y) {
    return collides(player, fixedInt(y), fixedInt(player.posX), player.rotation) != 0;
}

}  // namespace

int32_t lookupGravity(const PlayerState& player) {
    (void)player;  // every mode word of this build plays at maximum gravity
    return MaxGravity;
}

// First drops the fraction, then up to gravity>>16 whole rows, stopping above the first blocked
// row. At 0x140000 that is no fraction and at most 20 rows. A target already blocked after the
// fraction step is returned as is, and stepGravity then leaves posY unchanged.
int32_t dropTarget(const PlayerState& player, int32_t gravity) {
    int32_t t = player.posY - (gravity & 0xFFFF);
    if (blockedAt(player, t)) return t;
    for (int i = 0; i < (gravity >> 16); ++i) {
        if (blockedAt(player, t - OneRow)) break;
        t -= OneRow;
    }
    return t;
}

bool stepGravity(PlayerState& player, int32_t gravity) {
    int32_t t = dropTarget(player, gravity);
    if (!blockedAt(player, t)) {
        // Only a drop to a lower row refills the lock delay.
        if (fixedInt(t) < fixedInt(player.posY)) player.lockTimer = static_cast<int8_t>(player.lockDelay);
        player.posY = t;
    }
    // Resting on a row: the lock timer ticks and the fraction is filled to 0xFFFF. Down held alone
    // then locks at once below level 900; from level 900 it does so only when downReleased is 1.
    if (blockedAt(player, player.posY - OneRow)) {
        if (player.lockTimer > 0) player.lockTimer -= 1;
        player.posY = static_cast<int32_t>((static_cast<uint32_t>(player.posY) & 0xFFFF0000u) | 0xFFFFu);
        if (heldAlone(player, BtnDown) && (player.level < 900 || player.downReleased == 1))
            player.lockTimer = 0;
    }
    if (player.lockTimer > 0) return false;
    // Clears a negative timer, so every lock leaves lockTimer at 0.
    player.lockTimer = 0;
    return true;
}

bool updateActivePiece(PlayerState& player) {
    decayGradePoints(player);
    rotatePiece(player);
    shiftPiece(player);
    int32_t gravity = lookupGravity(player);
    if (heldAlone(player, BtnDown)) {
        player.softDropFrames += 1;
    } else if (heldAlone(player, BtnUp)) {
        // Up held alone measures the landing distance at maximum gravity, and dropRows keeps the
        // largest such distance seen.
        int rows = fixedInt(player.posY) - fixedInt(dropTarget(player, MaxGravity));
        if (rows < 0) rows = 0;
        if (rows > player.dropRows) player.dropRows = static_cast<uint8_t>(rows);
    }
    return stepGravity(player, gravity);
}

void lockPiece(PlayerState& player) {
    int16_t row = fixedInt(player.posY);
    int16_t column = fixedInt(player.posX);
    for (int r = 0; r < 4; ++r) {
        int wellRow = row - r;
        if (wellRow < 0 || wellRow >= player.rows) continue;
        for (int c = 0; c < 4; ++c) {
            if (!shapeCell(player.pieceShape, r, player.rotation, c)) continue;
            int wellCol = column + c;
            if (wellCol < 0 || wellCol >= player.cols) continue;
            // Flashing for two draws after the lock.
            FieldCell& cell = cellAt(player, wellRow, wellCol);
            cell.attr = player.pieceFlags;
            cell.colour = static_cast<uint8_t>(player.pieceShape | 0xA0);
        }
    }
}
