/*
 * Draws a frame's queue by following the next links from the head, which keeps ascending depth
 * order, so a later item overwrites the cells of an earlier one. An item flagged DrawWell with
 * player 0 or 1 is drawn by renderWell from that player's state; every other item goes through
 * drawSprite.
 */
#include "core/render/draw.h"

#include "core/render/view.h"

int wellOwner(const DrawItem& item) {
    if (!(item.flags & DrawWell) || item.player < 0 || item.player > 1) return -1;
    return item.player;
}

int drawQueuedItems(const DrawQueueStorage& queue, const PlayerState (&players)[2], CellBuffer& cells) {
    if (queue.count == 0) return 0;
    int written = 0;
    for (int16_t i = queue.head; i != NoItem; i = queue.items[i].next) {
        const DrawItem& item = queue.items[i];
        // A null sprite skips the item even when it is flagged as a well.
        if (item.sprite == nullptr) continue;
        const int owner = wellOwner(item);
        if (owner >= 0) {
            written += renderWell(cells, players[owner], item.x, item.y);
        } else {
            written += drawSprite(cells, item.flags, item.x, item.y, *item.sprite, item.frame, item.colour,
                                  item.scaleX, item.scaleY);
        }
    }
    return written;
}
