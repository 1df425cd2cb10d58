// The cell buffer and the sprite blitter. Only the draw queue's flush draws
// here; the game's frame step clears the buffer before each flush.
#include "core/render/cells.h"

#include <cstddef>

namespace {

constexpr char16_t LightShade = u'\u2591';
constexpr uint16_t BackgroundAttr = 3;

// Colour index and signed shade level of a colour word.
uint16_t colourIndex(uint16_t colour) { return colour & 0xFF; }
// The high byte is read as signed, so bytes 0x80 and above count as negative and never make the
// index bright.
int8_t shadeLevel(uint16_t colour) { return static_cast<int8_t>(colour >> 8); }

// The colour index, made bright when the shade level is above 5.
uint16_t shadedIndex(uint16_t colour) {
    uint16_t c = colourIndex(colour);
    // Adding 8 sets the intensity bit; colour 0x0604 gives 4 + 8 = 12.
    return shadeLevel(colour) > 5 ? static_cast<uint16_t>(c + 8) : c;
}

// Integer part of a 16.16 scale as a repeat count, at least 1.
int repeatCount(int32_t scale) {
    // Scales of zero or below still draw once; 0x30000 gives 3.
    int n = static_cast<int16_t>(scale >> 16);
    return n < 1 ? 1 : n;
}

// Positions are in eighths of a cell: the blitter divides by 8, so 16 eighths span two cells.
int16_t offsetBy(int16_t position, int eighths) { return static_cast<int16_t>(position + eighths); }

template <bool SkipSpaces>
int blit(CellBuffer& cells, const Sprite& sprite, uint16_t frame, int16_t x, int16_t y, uint16_t attr) {
    if (sprite.height == 0) return 0;
    const int left = (x >> 3) + sprite.offsetX;
    const int top = (y >> 3) + sprite.offsetY;
    const char16_t* source = sprite.chars + static_cast<std::size_t>(frame) * sprite.width * sprite.height;
    int written = 0;
    for (int i = 0; i < sprite.height; ++i) {
        const unsigned row = static_cast<unsigned>(top + i);
        for (int j = 0; j < sprite.width; ++j) {
            const char16_t ch = *source++;
            const unsigned col = static_cast<unsigned>(left + j);
            // One unsigned comparison per axis also rejects negative positions.
            if (col >= ScreenCols || row >= ScreenRows) continue;
            // Spaces are left out in the transparent mode, so the cells below them show through.
            if (SkipSpaces && ch == u' ') continue;
            cells[row * ScreenCols + col] = Cell{ch, attr};
            ++written;
        }
    }
    return written;
}

int drawSingle(CellBuffer& cells, uint8_t flags, int16_t x, int16_t y, const Sprite& sprite, uint16_t frame, uint16_t colour) {
    const uint16_t c = colourIndex(colour);
    uint16_t attr = c;
    if (flags & DrawTwoTone) {
        // Two-tone puts the bright index in front and the plain index behind: c = 4 gives 12 | 64
        // = 0x4C. It takes precedence over DrawShade, and the result is always drawn transparent.
        attr = static_cast<uint16_t>((c + 8) | (c * 16));
    } else if (flags & DrawShade) {
        attr = shadedIndex(colour);
    }
    return blitTransparent(cells, sprite, frame, x, y, attr);
}

// Solid blocks step by a whole block (16 eighths); outline tiles by one cell.
int drawTiled(CellBuffer& cells, uint8_t flags, int16_t x, int16_t y, const Sprite& sprite, uint16_t frame, uint16_t colour,
              int32_t scaleX, int32_t scaleY) {
    const int nx = repeatCount(scaleX);
    const int ny = repeatCount(scaleY);
    const bool solid = (flags & DrawShade) != 0;
    const int step = solid ? 16 : 8;
    // A solid tile colours the background and is drawn opaque, while an outline tile colours the
    // foreground and is drawn transparent. Example: scaleX 0x30000 with DrawShade puts tiles at x,
    // x + 16 and x + 32.
    const uint16_t attr = solid ? static_cast<uint16_t>(shadedIndex(colour) * 16) : colourIndex(colour);
    int written = 0;
    for (int i = 0; i < ny; ++i) {
        for (int j = 0; j < nx; ++j) {
            const int16_t tx = offsetBy(x, step * j);
            const int16_t ty = offsetBy(y, step * i);
            written += solid ? blitOpaque(cells, sprite, frame, tx, ty, attr)
                             : blitTransparent(cells, sprite, frame, tx, ty, attr);
        }
    }
    return written;
}

}  // namespace

void clearCellBuffer(CellBuffer& cells) {
    for (Cell& cell : cells) cell = Cell{LightShade, BackgroundAttr};
}

int blitOpaque(CellBuffer& cells, const Sprite& sprite, uint16_t frame, int16_t x, int16_t y, uint16_t attr) {
    return blit<false>(cells, sprite, frame, x, y, attr);
}

int blitTransparent(CellBuffer& cells, const Sprite& sprite, uint16_t frame, int16_t x, int16_t y, uint16_t attr) {
    return blit<true>(cells, sprite, frame, x, y, attr);
}

int drawSprite(CellBuffer& cells, uint8_t flags, int16_t x, int16_t y, const Sprite& sprite, uint16_t frame,
               uint16_t colour, int32_t scaleX, int32_t scaleY) {
    // Scales matter only to tiled items; a single sprite ignores them.
    if (flags & DrawTile) return drawTiled(cells, flags, x, y, sprite, frame, colour, scaleX, scaleY);
    return drawSingle(cells, flags, x, y, sprite, frame, colour);
}

int drawBlockColumn(CellBuffer& cells, int column, int16_t y, const BlockEntry* blocks, int count, int16_t x) {
    // Columns are a block (16 eighths) apart. Entry k sits 16k eighths above y, so the entries
    // stack upward. A null entry leaves its slot empty without closing the gap.
    const int16_t columnX = offsetBy(x, column * 16);
    int written = 0;
    for (int k = 0; k < count; ++k) {
        if (blocks[k].sprite == nullptr) continue;
        const uint16_t attr = static_cast<uint16_t>(shadedIndex(blocks[k].colour) * 16);
        written += blitOpaque(cells, *blocks[k].sprite, 0, columnX, offsetBy(y, -16 * k), attr);
    }
    return written;
}
