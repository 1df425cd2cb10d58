#include "core/data/shapes.h"
#include "core/field/field.h"
#include "core/piece/piece.h"

namespace {

constexpr int NoBlock = -1;

// Box column of the first blocked cell in reading order, or NoBlock.
int firstBlockedColumn(const PlayerState& player, int16_t row, int16_t column, uint8_t target) {
    for (int r = 0; r < 4; ++r) {
        int wellRow = row - r;
        if (wellRow < 0 || wellRow >= player.rows) continue;
        for (int c = 0; c < 4; ++c) {
            if (!shapeCell(player.pieceShape, r, target, c)) continue;
            int wellCol = column + c;
            if (wellCol < 0) continue;
            if (wellCol >= player.cols || isOccupied(cellAt(player, wellRow, wellCol))) return c;
        }
    }
    return NoBlock;
}

void moveColumn(PlayerState& player, int delta) {
    player.posX = withInt(player.posX, static_cast<int16_t>(fixedInt(player.posX) + delta));
}

constexpr uint8_t PieceI = 2;

}  // namespace

int tryRotate(PlayerState& player, int16_t row, int16_t column, uint8_t target) {
    int blocked = firstBlockedColumn(player, row, column, target);
    if (blocked == NoBlock) return 0;
    // The I piece never kicks, nor does a piece blocked first in its centre column.
    if ((player.pieceShape & 0x0F) == PieceI || blocked == 1) return 1;
    // Right is tried before left, so when both are free the piece moves right.
    if (!collides(player, row, static_cast<int16_t>(column + 1), target)) {
        moveColumn(player, 1);
        return 0;
    }
    if (!collides(player, row, static_cast<int16_t>(column - 1), target)) {
        moveColumn(player, -1);
        return 0;
    }
    return 1;
}

void rotatePiece(PlayerState& player) {
    ButtonBits pressed = player.pressedButtons;
    int16_t row = fixedInt(player.posY);
    int16_t column = fixedInt(player.posX);
    if (pressed & (BtnA | BtnD)) {
        uint8_t target = (player.rotation + 1) & 3;
        // On success the S test is skipped. When this turn fails, S can still turn the piece in
        // the same frame.
        if (tryRotate(player, row, column, target) == 0) {
            player.rotation = target;
            player.rotationCount += 1;
            return;
        }
    }
    if (pressed & BtnS) {
        uint8_t target = (player.rotation - 1) & 3;
        if (tryRotate(player, row, column, target) == 0) {
            player.rotation = target;
            player.rotationCount += 1;
        }
    }
}
