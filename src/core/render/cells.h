// The cell buffer and the blitter that draws sprites into it.
#pragma once
#include <cstdint>

#include "core/data/sprite.h"

// One console cell: a UTF-16 character and its attribute (bits 0-3 foreground,
// 4-7 background; 1 blue, 2 green, 4 red, 8 intensity).
struct Cell {
    char16_t ch;
    uint16_t attr;
};
static_assert(sizeof(Cell) == 4);

constexpr int ScreenCols = 80;
constexpr int ScreenRows = 50;
constexpr int ScreenCells = ScreenCols * ScreenRows;

// The picture of one frame, row-major; the blitter draws into one of these.
using CellBuffer = Cell[ScreenCells];

// Draw flags.
constexpr uint8_t DrawTile = 0x01;
constexpr uint8_t DrawShade = 0x02;
constexpr uint8_t DrawTwoTone = 0x04;
constexpr uint8_t DrawWell = 0x08;

// A block column entry for drawBlockColumn: a sprite (or none) and a colour word.
struct BlockEntry {
    const Sprite* sprite;
    uint16_t colour;
};

// Fills every cell with U+2591 in attribute 3.
void clearCellBuffer(CellBuffer& cells);
int blitOpaque(CellBuffer& cells, const Sprite& sprite, uint16_t frame, int16_t x, int16_t y, uint16_t attr);
int blitTransparent(CellBuffer& cells, const Sprite& sprite, uint16_t frame, int16_t x, int16_t y, uint16_t attr);
int drawSprite(CellBuffer& cells, uint8_t flags, int16_t x, int16_t y, const Sprite& sprite, uint16_t frame,
               uint16_t colour, int32_t scaleX, int32_t scaleY);
int drawBlockColumn(CellBuffer& cells, int column, int16_t y, const BlockEntry* blocks, int count, int16_t x);
