// The sprite: the form of every picture of the catalogue (data/sprites.h),
// read by the blitter (render/cells.h).
#pragma once
#include <cstdint>

// The largest picture of the catalogue: the all-clear firework, 32 frames of 8 by 8.
constexpr int SpriteCharsMax = 32 * 8 * 8;

// A picture of width x height characters per frame, frames one after another.
// The characters are held inline, so the constant catalogue has no pointers
// and stays read-only data.
struct Sprite {
    int16_t offsetX;
    int16_t offsetY;
    uint16_t width;
    uint16_t height;
    char16_t chars[SpriteCharsMax];
};
