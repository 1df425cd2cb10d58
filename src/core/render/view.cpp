// A player's view: queues the pieces and the well each frame; renderWell
// draws the grid's blocks when the queue is drawn (render/draw.cpp). Drawing
// only reads the player: the lock flash counts down in the game's step.
#include "core/render/view.h"

#include "core/data/shapes.h"
#include "core/data/sprites.h"
#include "core/field/field.h"
#include "core/piece/piece.h"
#include "core/render/cells.h"
#include "core/render/queue.h"

namespace {

constexpr int32_t ShadowFall = 0x140000;  // the shadow looks up to 20 rows down

constexpr uint16_t DepthWellBackground = 60;
constexpr uint16_t DepthWell = 80;
constexpr uint16_t DepthPiece = 100;

constexpr int ShadeNext = 9;
constexpr int ShadeShadow = 4;
constexpr int ShadeSettled = 5;
constexpr uint16_t FlashColour = 15;

// Mode bits that show the shadow at every level.
constexpr uint16_t ShadowAlwaysModes = 0x402;

// Open-side mask bits.
constexpr int OpenAbove = 1;
constexpr int OpenBelow = 2;
constexpr int OpenLeft = 4;
constexpr int OpenRight = 8;

int16_t baseX(const PlayerState& player) { return static_cast<int16_t>(player.originX + player.viewOffsetX); }
int16_t baseY(const PlayerState& player) { return static_cast<int16_t>(player.originY + player.viewOffsetY); }

uint16_t colourWord(int shade, uint16_t colourIndex) { return static_cast<uint16_t>(shade * 256 + colourIndex); }

// Kinds 12 to 15 never occur; they get colour 0 rather than a read past the table.
uint8_t kindColour(uint8_t kind) { return kind < 12 ? shapeColours[kind] : 0; }

// Queues one solid block per filled box cell, box rows top to bottom.
void queueBlocks(DrawQueueStorage& queue, uint8_t shape, uint8_t rotation, int16_t x, int16_t y, uint16_t colour) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!shapeCell(shape, r, rotation, c)) continue;
            queueSprite(queue, &blockSprites[0], static_cast<int16_t>(x + 16 * c), static_cast<int16_t>(y + 16 * r),
                        DepthPiece, 0, colour, DrawTile | DrawShade, ScaleOne, ScaleOne, NoPlayer);
        }
    }
}

bool isOpen(const FieldCell& cell) { return cell.attr == 0 && cell.colour == 0; }

// Sides at the floor, the walls, the playfield top and the hidden row count as closed.
int openSides(const PlayerState& player, int row, int col) {
    const FieldCell* cells = player.cells;
    const int cols = player.cols;
    int mask = 0;
    if (row <= player.rows - 3 && isOpen(cells[(row + 1) * cols + col])) mask |= OpenAbove;
    if (row >= 2 && isOpen(cells[(row - 1) * cols + col])) mask |= OpenBelow;
    if (col >= 2 && isOpen(cells[row * cols + col - 1])) mask |= OpenLeft;
    if (col <= cols - 3 && isOpen(cells[row * cols + col + 1])) mask |= OpenRight;
    return mask;
}

BlockEntry blockEntry(const PlayerState& player, int row, int col) {
    const FieldCell& cell = player.cells[row * player.cols + col];
    if (!isShownBlock(cell)) return BlockEntry{nullptr, 0};
    const uint8_t kind = cell.colour & 0x0F;
    const bool started = (player.state & StateFlags::Started) != 0;
    const Sprite* sprite = &blockSprites[started ? openSides(player, row, col) : 0];
    if (cell.colour & CellFlash) return BlockEntry{sprite, FlashColour};
    return BlockEntry{sprite, colourWord(ShadeSettled, kindColour(kind))};
}

}  // namespace

int shadeFromTimer(int timer) {
    if (timer <= 0) return 0;
    const int level = 4 + timer / 6 + (timer % 10 != 0 ? 1 : 0);
    return level > 8 ? 8 : level;
}

void drawPlayerView(DrawQueueStorage& queue, const PlayerState& player) {
    const uint32_t state = player.state;
    if (state & StateFlags::PieceShown) drawPiece(queue, player, PieceActive);
    if (state & StateFlags::NextShown) drawPiece(queue, player, PieceNext);
    if ((state & StateFlags::ShadowShown) && (player.level < 100 || (player.mode & ShadowAlwaysModes)))
        drawPiece(queue, player, PieceShadow);
    if (state & StateFlags::WellShown) queueWell(queue, player);
}

void drawPiece(DrawQueueStorage& queue, const PlayerState& player, int kind) {
    const int16_t bx = baseX(player);
    const int16_t by = baseY(player);
    const int halfCols = player.cols / 2;
    if (kind == PieceNext) {
        const int16_t x = static_cast<int16_t>(bx + (4 - halfCols) * 16);
        const int16_t y = static_cast<int16_t>(by + 16 - (player.rows + 3) * 16);
        queueBlocks(queue, player.nextShape, 0, x, y, colourWord(ShadeNext, kindColour(player.nextShape & 0x0F)));
        return;
    }
    int16_t row = fixedInt(player.posY);
    int shade = shadeFromTimer(player.lockTimer);
    if (kind == PieceShadow) {
        row = fixedInt(dropTarget(player, ShadowFall));
        shade = ShadeShadow;
    }
    const int16_t x = static_cast<int16_t>(bx + (fixedInt(player.posX) - halfCols) * 16);
    const int16_t y = static_cast<int16_t>(by - 8 - row * 16);
    queueBlocks(queue, player.pieceShape, player.rotation, x, y, colourWord(shade, kindColour(player.pieceShape & 0x0F)));
}

void queueWell(DrawQueueStorage& queue, const PlayerState& player) {
    const int16_t bx = baseX(player);
    const int16_t by = baseY(player);
    const auto index = static_cast<int8_t>(player.index);
    // Equal depths draw in reverse order of queuing: the frame goes over the contents.
    queueSprite(queue, &wellFrame, bx, by, DepthWell, 0, 7, DrawTwoTone, ScaleOne, ScaleOne, index);
    queueSprite(queue, &blockSprites[15], bx, by, DepthWell, 0, 0, DrawWell | DrawShade, ScaleOne, ScaleOne, index);
    queueSprite(queue, &wellBackground, bx, by, DepthWellBackground, 0, 0, DrawTwoTone, ScaleOne, ScaleOne, index);
}

int renderWell(CellBuffer& cells, const PlayerState& player, int16_t x, int16_t y) {
    const int16_t left = static_cast<int16_t>(x - (player.cols / 2) * 16);
    const int16_t bottom = static_cast<int16_t>(y - 8);
    BlockEntry entries[256];  // one per grid row; rows is an 8-bit count
    int written = 0;
    for (int col = 0; col < player.cols; ++col) {
        for (int row = player.rows - 1; row >= 0; --row) entries[row] = blockEntry(player, row, col);
        written += drawBlockColumn(cells, col, bottom, entries, player.rows, left);
    }
    return written;
}
