// Piece shapes: 64 bytes per shape index 0-8; byte for (shape s, box row r,
// rotation q, box column c) at s*64 + r*16 + q*4 + c. Non-zero = filled.
#pragma once
#include <array>
#include <cstdint>

extern const std::array<uint8_t, 9 * 64> ShapeTable;

inline bool shapeCell(uint8_t shape, int boxRow, uint8_t rotation, int boxCol) {
    return ShapeTable[(shape & 0x0F) * 64 + boxRow * 16 + (rotation & 3) * 4 + boxCol] != 0;
}

// Colour index of each block kind / shape index.
extern const uint8_t shapeColours[12];
