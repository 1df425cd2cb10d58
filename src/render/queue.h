// The depth-ordered draw queue.
#pragma once
#include <cstdint>

#include "game/player.h"
#include "render/cells.h"

// One draw request, chained into depth order through `next`. `player` is read only when the
// `DrawWell` flag is set, and then `renderWell` draws it instead of the sprite.
struct DrawItem {
    const Sprite* sprite;
    int16_t x;
    int16_t y;
    uint16_t depth;
    uint8_t flags;
    int32_t scaleX;
    int32_t scaleY;
    uint16_t colour;
    uint16_t frame;
    PlayerState* player;
    DrawItem* next;
};

constexpr uint32_t DrawQueueSize = 128;

// Items fill from index 0 in arrival order, and `head` points at the lowest depth. Once `count`
// reaches `DrawQueueSize`, further requests are dropped.
struct DrawQueueStorage {
    DrawItem items[DrawQueueSize];
    uint32_t count;
    DrawItem* head;
};

extern DrawQueueStorage DrawQueue;

void queueSprite(const Sprite* sprite, int16_t x, int16_t y, uint16_t depth, uint16_t frame, uint16_t colour,
                 uint8_t flags, int32_t scaleX, int32_t scaleY, PlayerState* player);
int flushDrawQueue();
