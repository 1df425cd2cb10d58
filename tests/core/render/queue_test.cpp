/*
 * Tests the draw queue. queueSprite stores requests in a fixed table of DrawQueueSize slots,
 * linked through next starting at head. The chain runs by ascending depth, and within one depth
 * the later request comes first. drawQueuedItems paints the chain in that order, so items further
 * along cover earlier ones, and clearDrawQueue resets the table. The fixture's flush copies a
 * frame: draw, then clear only when something was queued.
 */
#include "core/render/queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "core/render/draw.h"
#include "core/step/game.h"

namespace {

constexpr int32_t One = 0x10000;

const Sprite Dot{0, 0, 1, 1, u"A"};

class DrawQueueTest : public ::testing::Test {
protected:
    void SetUp() override { clearCellBuffer(game.cellBuffer); }

    const Cell& at(int col, int row) const { return game.cellBuffer[row * ScreenCols + col]; }

    // Queues a one-cell sprite at a screen cell; the colour tells the items apart.
    void queueDot(uint16_t depth, uint16_t colour, int col = 0, int row = 0) {
        // Frame 0, no flags, unit scales and no player, so the item is drawn as a plain sprite.
        queueSprite(queue, &Dot, static_cast<int16_t>(8 * col), static_cast<int16_t>(8 * row), depth, 0, colour, 0,
                    One, One, NoPlayer);
    }

    // Slots in chain order, following `next` from `head`.
    std::vector<int> chainSlots() const {
        std::vector<int> slots;
        // An empty queue yields no slots whatever head holds.
        if (queue.count == 0) return slots;
        // Capping the walk at DrawQueueSize + 1 slots stops a broken cyclic chain from looping
        // forever; the size check then fails.
        for (int16_t i = queue.head; i != NoItem && slots.size() <= DrawQueueSize; i = queue.items[i].next)
            slots.push_back(i);
        return slots;
    }

    // Draws the queue into the game's picture, as the next frame does.
    int flush() {
        const int written = drawQueuedItems(queue, game.players, game.cellBuffer);
        // Clearing only a non-empty queue is what the last test relies on.
        if (queue.count != 0) clearDrawQueue(queue);
        return written;
    }

    Game game{};
    DrawQueueStorage& queue = game.drawQueue;
};

TEST_F(DrawQueueTest, ChainRunsByDepthAndLaterQueuedFirstWithinADepth) {
    const std::vector<std::vector<uint16_t>> sequences = {
        {100, 100, 80, 60},
        {60, 80, 100, 108, 115},
        {115, 108, 100, 80, 63, 60},
        {100, 60, 80, 100, 60, 115, 80, 63, 100, 60},
        {80, 80, 80},
    };
    for (const std::vector<uint16_t>& depths : sequences) {
        SCOPED_TRACE(::testing::PrintToString(depths));
        queue = DrawQueueStorage{};
        for (uint16_t depth : depths) queueDot(depth, 1);
        std::vector<int> expected(depths.size());
        std::iota(expected.begin(), expected.end(), 0);
        // Expected chain: slot indices sorted by ascending depth, with the higher slot first on
        // ties. For example {100,100,80,60} gives slots 3,2,1,0.
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            return depths[a] != depths[b] ? depths[a] < depths[b] : a > b;
        });
        EXPECT_EQ(queue.count, depths.size());
        EXPECT_EQ(chainSlots(), expected);
    }
}

TEST_F(DrawQueueTest, FirstQueuedOfADepthEndsOnTop) {
    queueDot(100, 1);  // e.g. the active piece
    queueDot(100, 2);  // the shadow, queued later at the same depth
    queueDot(80, 3);
    queueDot(60, 4);
    EXPECT_EQ(flush(), 4);
    // Both depth-100 dots share cell (0,0). Slot 0 comes last in the chain, so attribute 1 ends on
    // top.
    EXPECT_EQ(at(0, 0).attr, 1);
}

TEST_F(DrawQueueTest, RequestsBeyondTheTableAreDropped) {
    // Fills every slot with a dot of its own, placed row-major 80 per row, so each stored item
    // leaves a visible mark.
    for (uint32_t i = 0; i < DrawQueueSize; ++i) queueDot(100, 1, static_cast<int>(i % 80), static_cast<int>(i / 80));
    queueDot(60, 2, 5, 40);  // would be drawn first; it is not stored at all
    EXPECT_EQ(queue.count, DrawQueueSize);
    EXPECT_EQ(chainSlots().size(), DrawQueueSize);
    EXPECT_EQ(flush(), static_cast<int>(DrawQueueSize));
    // The dropped request's cell keeps the cleared shade, while a stored dot such as (47,1) is
    // drawn.
    EXPECT_EQ(at(5, 40).ch, u'\u2591');
    EXPECT_EQ(at(47, 1).ch, u'A');
}

TEST_F(DrawQueueTest, ItemWithoutASpriteIsSkippedEvenForAWell) {
    // Null-sprite items are skipped both with the well flag and a player, and without them;
    // nothing is written at all.
    queueSprite(queue, nullptr, 0, 0, 80, 0, 0, DrawWell | DrawShade, One, One, 0);
    queueSprite(queue, nullptr, 0, 0, 80, 0, 7, 0, One, One, NoPlayer);
    EXPECT_EQ(flush(), 0);
    for (const Cell& cell : game.cellBuffer) ASSERT_EQ(cell.attr, 3);
}

TEST_F(DrawQueueTest, WellBitWithoutAPlayerDrawsTheSprite) {
    // With NoPlayer the well flag is ignored and the dot is shaded like drawSprite: level 6 on
    // colour 4 gives 0x0C.
    queueSprite(queue, &Dot, 8 * 4, 8 * 2, 80, 0, 0x0604, DrawWell | DrawShade, One, One, NoPlayer);
    EXPECT_EQ(flush(), 1);
    EXPECT_EQ(at(4, 2).attr, 0x0C);
}

TEST_F(DrawQueueTest, FlushEmptiesTheQueueAndResetsTheFirstSlot) {
    queueDot(100, 1, 1, 1);
    queueDot(60, 2, 2, 2);
    EXPECT_EQ(flush(), 2);
    EXPECT_EQ(queue.count, 0u);
    // After a clear, slot 0 is back to its defaults: no sprite, depth 0, unit scales and no link.
    const DrawItem& first = queue.items[0];
    EXPECT_EQ(first.sprite, nullptr);
    EXPECT_EQ(first.depth, 0);
    EXPECT_EQ(first.scaleX, One);
    EXPECT_EQ(first.scaleY, One);
    EXPECT_EQ(first.next, NoItem);

    // The next frame starts a fresh chain: stale links of slot 1 play no part.
    clearCellBuffer(game.cellBuffer);
    queueDot(100, 3, 3, 3);
    // The new chain holds only slot 0, so the stale depth-60 item in slot 1 is never drawn at
    // (2,2).
    EXPECT_EQ(chainSlots(), std::vector<int>{0});
    EXPECT_EQ(flush(), 1);
    EXPECT_EQ(at(2, 2).ch, u'\u2591');
}

TEST_F(DrawQueueTest, FlushOfAnEmptyQueueLeavesEverythingAlone) {
    queueDot(100, 1);
    queueDot(60, 2);
    flush();
    // Because flush skips the clear on an empty queue, the marker and the head both survive, and
    // nothing is drawn.
    queue.items[0].depth = 42;  // a marker the reset would erase
    const int16_t head = queue.head;
    clearCellBuffer(game.cellBuffer);
    EXPECT_EQ(flush(), 0);
    EXPECT_EQ(queue.head, head);
    EXPECT_EQ(queue.items[0].depth, 42);
    EXPECT_EQ(at(0, 0).ch, u'\u2591');
}

}  // namespace
