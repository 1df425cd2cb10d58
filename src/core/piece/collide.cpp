/*
 * Tests the active piece's 4x4 box against the well, with box row r lying r rows below `row`. Box
 * rows outside the well and columns left of 0 are skipped, while a cell right of the last column
 * or on an occupied cell counts as a hit.
 */
#include "core/data/shapes.h"
#include "core/field/field.h"
#include "core/piece/piece.h"

int collides(const PlayerState& player, int16_t row, int16_t column, uint8_t rotation) {
    int hit = 0;
    for (int r = 0; r < 4; ++r) {
        int wellRow = row - r;
        if (wellRow < 0 || wellRow >= player.rows) continue;
        for (int c = 0; c < 4; ++c) {
            if (!shapeCell(player.pieceShape, r, rotation, c)) continue;
            int wellCol = column + c;
            if (wellCol < 0) continue;
            if (wellCol >= player.cols || isOccupied(cellAt(player, wellRow, wellCol))) hit = 1;
        }
    }
    return hit;
}
