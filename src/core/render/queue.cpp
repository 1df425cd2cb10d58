#include "core/render/queue.h"

namespace {

// The earliest-stored item with the greatest depth strictly below `depth`,
// or none. Linking after it puts a new item behind every lower depth and in
// front of its own depth group, so the first-queued of a depth ends on top.
int16_t findPredecessor(const DrawQueueStorage& queue, uint16_t depth) {
    int16_t best = NoItem;
    uint16_t bestDepth = 0;
    for (uint32_t i = 0; i < queue.count; ++i) {
        const DrawItem& item = queue.items[i];
        if (item.depth > bestDepth && item.depth < depth) {
            best = static_cast<int16_t>(i);
            bestDepth = item.depth;
        }
    }
    return best;
}

}  // namespace

void queueSprite(DrawQueueStorage& queue, const Sprite* sprite, int16_t x, int16_t y, uint16_t depth, uint16_t frame,
                 uint16_t colour, uint8_t flags, int32_t scaleX, int32_t scaleY, int8_t player) {
    if (queue.count >= DrawQueueSize) return;  // a full frame drops the request silently
    const auto index = static_cast<int16_t>(queue.count);
    DrawItem& item = queue.items[index];
    item = DrawItem{sprite, x, y, depth, flags, scaleX, scaleY, colour, frame, player, NoItem};
    if (queue.count == 0) {
        queue.head = index;
    } else if (int16_t before = findPredecessor(queue, depth); before != NoItem) {
        item.next = queue.items[before].next;
        queue.items[before].next = index;
    } else {
        item.next = queue.head;
        queue.head = index;
    }
    ++queue.count;
}

void clearDrawQueue(DrawQueueStorage& queue) {
    queue.count = 0;
    queue.items[0] = DrawItem{nullptr, 0, 0, 0, 0, ScaleOne, ScaleOne, 0, 0, NoPlayer, NoItem};
}
