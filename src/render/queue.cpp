// The draw queue: requests of one frame, chained in ascending depth, drawn at
// the start of the next frame by the frame loop's flush.
#include "render/queue.h"

#include "render/view.h"

DrawQueueStorage DrawQueue;

namespace {

constexpr int32_t ScaleOne = 0x10000;

// The earliest-stored item with the greatest depth strictly below `depth`,
// or none. Linking after it puts a new item behind every lower depth and in
// front of its own depth group, so the first-queued of a depth ends on top.
DrawItem* findPredecessor(uint16_t depth) {
    DrawItem* best = nullptr;
    uint16_t bestDepth = 0;
    for (uint32_t i = 0; i < DrawQueue.count; ++i) {
        DrawItem& item = DrawQueue.items[i];
        if (item.depth > bestDepth && item.depth < depth) {
            best = &item;
            bestDepth = item.depth;
        }
    }
    return best;
}

int drawItem(const DrawItem& item) {
    if ((item.flags & DrawWell) && item.player != nullptr) return renderWell(*item.player, item.x, item.y);
    return drawSprite(item.flags, item.x, item.y, *item.sprite, item.frame, item.colour, item.scaleX, item.scaleY);
}

}  // namespace

void queueSprite(const Sprite* sprite, int16_t x, int16_t y, uint16_t depth, uint16_t frame, uint16_t colour,
                 uint8_t flags, int32_t scaleX, int32_t scaleY, PlayerState* player) {
    if (DrawQueue.count >= DrawQueueSize) return;  // a full frame drops the request silently
    DrawItem& item = DrawQueue.items[DrawQueue.count];
    item = DrawItem{sprite, x, y, depth, flags, scaleX, scaleY, colour, frame, player, nullptr};
    if (DrawQueue.count == 0) {
        DrawQueue.head = &item;
    } else if (DrawItem* before = findPredecessor(depth)) {
        item.next = before->next;
        before->next = &item;
    } else {
        item.next = DrawQueue.head;
        DrawQueue.head = &item;
    }
    ++DrawQueue.count;
}

int flushDrawQueue() {
    if (DrawQueue.count == 0) return 0;
    int written = 0;
    for (const DrawItem* item = DrawQueue.head; item != nullptr; item = item->next) {
        if (item->sprite != nullptr) written += drawItem(*item);
    }
    DrawQueue.count = 0;
    DrawQueue.items[0] = DrawItem{nullptr, 0, 0, 0, 0, ScaleOne, ScaleOne, 0, 0, nullptr, nullptr};
    return written;
}
