// The depth-ordered draw queue: requests of one frame, chained in ascending
// depth. Filled by the view, the intro and the effects; drawn at the start of
// the next frame (render/draw.h). The queue itself draws nothing.
#pragma once
#include <cstdint>

#include "core/render/cells.h"

constexpr int16_t NoItem = -1;
constexpr int8_t NoPlayer = -1;
// A scale of one in 16.16: the sprite drawn once, at its own size.
constexpr int32_t ScaleOne = 0x10000;

struct DrawItem {
    const Sprite* sprite;  // a constant sprite of the catalogue
    int16_t x;
    int16_t y;
    uint16_t depth;
    uint8_t flags;
    int32_t scaleX;
    int32_t scaleY;
    uint16_t colour;
    uint16_t frame;
    int8_t player;  // whose well a DrawWell item draws, or NoPlayer
    int16_t next;   // the following item in depth order, or NoItem
};

constexpr uint32_t DrawQueueSize = 128;

struct DrawQueueStorage {
    DrawItem items[DrawQueueSize];
    uint32_t count;
    int16_t head;
};

void queueSprite(DrawQueueStorage& queue, const Sprite* sprite, int16_t x, int16_t y, uint16_t depth, uint16_t frame,
                 uint16_t colour, uint8_t flags, int32_t scaleX, int32_t scaleY, int8_t player);
// Empties the queue after its items have been drawn.
void clearDrawQueue(DrawQueueStorage& queue);
