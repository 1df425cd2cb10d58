/*
 * Draws the queued requests into the cell buffer by following the chain of `next` indices from
 * `head`, then empties the queue. A well request for player 0 or 1 is drawn through `renderWell`
 * with that player, and every other request through `drawSprite`. With no buffer, the only work
 * done is stepping the well flashes.
 */
#include "render/draw.h"

#include "render/view.h"

namespace {

// Only a well request whose player index is 0 or 1 gets an owner; any other index falls back to
// the sprite path.
PlayerState* wellOwner(const DrawItem& item, PlayerState (&players)[2]) {
    if (!(item.flags & DrawWell) || item.player < 0 || item.player > 1) return nullptr;
    return &players[item.player];
}

int drawItem(const DrawItem& item, PlayerState (&players)[2], CellBuffer& cells) {
    if (PlayerState* player = wellOwner(item, players)) return renderWell(cells, *player, item.x, item.y);
    return drawSprite(cells, item.flags, item.x, item.y, *item.sprite, item.frame, item.colour, item.scaleX,
                      item.scaleY);
}

}  // namespace

int flushDrawQueue(DrawQueueStorage& queue, PlayerState (&players)[2], CellBuffer* cells) {
    if (queue.count == 0) return 0;
    int written = 0;
    for (int16_t i = queue.head; i != NoItem; i = queue.items[i].next) {
        const DrawItem& item = queue.items[i];
        if (item.sprite == nullptr) continue;
        if (cells != nullptr) {
            written += drawItem(item, players, *cells);
        } else if (PlayerState* player = wellOwner(item, players)) {
            stepWellFlashes(*player);
        }
    }
    clearDrawQueue(queue);
    return written;
}
