/*
 * Tests the player view. drawPlayerView queues a player's background, well, frame, active piece,
 * shadow and next piece according to state flags, mode and level. drawPicture paints the queue
 * into a cell buffer, and renderWell paints the well cells directly. stepWellFlashes advances the
 * lock flash kept in each cell's colour. shadeFromTimer turns the lock timer into the shade level
 * that picks dark or bright. makePlayer fills in by hand only the fields the view reads, and
 * screenCol and screenRow map player 0's well cells to the screen.
 */
#include "core/render/view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/field/field.h"
#include "core/render/cells.h"
#include "core/render/draw.h"
#include "core/render/queue.h"
#include "core/step/game.h"

namespace {

constexpr char16_t Shade = u'\u2591';
constexpr uint8_t ShapeI = 2, ShapeT = 8;

FieldCell& cell(PlayerState& player, int row, int col) { return player.cells[row * player.cols + col]; }

// Screen position of well cell (row, col) of player 0.
int screenCol(int col) { return 2 * col + 1; }
// Each well cell takes 2 by 2 screen cells, with rows counted up from the bottom. Row 1 lands at
// screen row 45, and hidden row 21 at 5, which straddles the frame's top row 6.
int screenRow(int row) { return 47 - 2 * row; }

// Positions are 16.16 fixed point with a zero fraction; rotation 0 is the flat spawn orientation.
void placeActive(PlayerState& player, uint8_t shape, int col, int row, int8_t lockTimer) {
    player.pieceShape = shape;
    player.rotation = 0;
    player.posX = col << 16;
    player.posY = row << 16;
    player.lockTimer = lockTimer;
}

class PlayerViewTest : public ::testing::Test {
protected:
    void SetUp() override { clearCellBuffer(game.cellBuffer); }

    const Cell& at(int col, int row) const { return game.cellBuffer[row * ScreenCols + col]; }

    std::u16string text(int col, int row, int length) const {
        std::u16string s;
        for (int i = 0; i < length; ++i) s += at(col + i, row).ch;
        return s;
    }

    // The player fields the view reads, filled by hand, with a fresh grid.
    PlayerState& makePlayer(int index, uint16_t mode, uint32_t state) {
        PlayerState& player = game.players[index];
        player.rows = WellRows;
        player.cols = WellCols;
        player.visibleRows = 20;
        player.visibleCols = 10;
        // The two origins put player 1's well 40 screen columns right of player 0's, as the frames
        // at columns 2 and 42 show.
        player.originX = static_cast<int16_t>(index == 0 ? 110 : 430);
        player.originY = 390;
        player.index = static_cast<uint8_t>(index);
        player.mode = mode;
        player.state = state;
        for (int row = 0; row < WellRows; ++row) {
            for (int col = 0; col < WellCols; ++col) {
                const bool wall = row == 0 || col == 0 || col == WellCols - 1;
                player.cells[row * WellCols + col] = FieldCell{0, static_cast<uint8_t>(wall ? 1 : 0), 0, 0, 0};
            }
        }
        return player;
    }

    void queueView(const PlayerState& player) { drawPlayerView(game.drawQueue, player); }

    // Draws what the view queues, as the next frame's step would.
    void drawFrame() {
        // Clearing after drawing keeps the next queueView from stacking on stale items.
        drawPicture(game, game.cellBuffer);
        clearDrawQueue(game.drawQueue);
    }

    // renderWell paints straight into the buffer, bypassing the queue, and returns the number of
    // cells written.
    int drawWell(const PlayerState& player) { return renderWell(game.cellBuffer, player, player.originX, player.originY); }

    Game game{};
};

// The whole screen of a fresh game: player 0's empty well with a T as the
// next piece, and player 1's empty well, never started.
TEST_F(PlayerViewTest, EmptyWellsMakeTheWholeExpectedScreen) {
    // Player 0 is started with well and next piece shown. Player 1 only shows its well, so no next
    // piece is drawn for it.
    PlayerState& p0 = makePlayer(0, 0x22, StateFlags::Started | StateFlags::WellShown | StateFlags::NextShown);
    p0.nextShape = ShapeT;
    makePlayer(1, 0x242, StateFlags::WellShown);
    queueView(game.players[0]);
    queueView(game.players[1]);
    drawFrame();

    std::vector<Cell> expected(ScreenCols * ScreenRows, Cell{Shade, 3});
    auto put = [&](int col, int row, char16_t ch, uint16_t attr) { expected[row * ScreenCols + col] = {ch, attr}; };
    // Each frame is a 22-column double-line box at columns 2 and 42, rows 6 to 47, in attribute
    // 0x7F. The inside is shade in 0x08, and every other cell stays cleared.
    for (int left : {2, 42}) {
        for (int row = 6; row <= 47; ++row) {
            for (int col = left; col <= left + 21; ++col) {
                const bool top = row == 6, bottom = row == 47, side = col == left || col == left + 21;
                if (top || bottom) {
                    char16_t ch = u'\u2550';
                    if (col == left) ch = top ? u'\u2554' : u'\u255A';
                    if (col == left + 21) ch = top ? u'\u2557' : u'\u255D';
                    put(col, row, ch, 0x7F);
                } else if (side) {
                    put(col, row, u'\u2551', 0x7F);
                } else {
                    put(col, row, Shade, 0x08);
                }
            }
        }
    }
    // T in rotation 0: box row 1 columns 0-2, box row 2 column 1; bright cyan.
    for (int row = 2; row <= 3; ++row)
        for (int col = 9; col <= 14; ++col) put(col, row, u' ', 0xB0);
    for (int row = 4; row <= 5; ++row)
        for (int col = 11; col <= 12; ++col) put(col, row, u' ', 0xB0);

    // All mismatches are counted but only the first five are reported, so one wrong region does
    // not flood the output.
    int mismatches = 0;
    for (int i = 0; i < ScreenCols * ScreenRows; ++i) {
        const Cell& got = game.cellBuffer[i];
        if (got.ch == expected[i].ch && got.attr == expected[i].attr) continue;
        if (++mismatches <= 5)
            ADD_FAILURE() << "column " << i % ScreenCols << " row " << i / ScreenCols << ": got U+" << std::hex
                          << static_cast<int>(got.ch) << " attr " << got.attr << ", want U+"
                          << static_cast<int>(expected[i].ch) << " attr " << expected[i].attr;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(PlayerViewTest, WellIsQueuedAsBackgroundThenContentsThenFrame) {
    PlayerState& player = makePlayer(0, 0x22, StateFlags::WellShown);
    queueView(player);
    const DrawQueueStorage& queue = game.drawQueue;
    // Three items in chain order: the depth-60 background with colour 0, the well item carrying
    // player 0 and its origin, then the two-tone frame last so it is drawn over the well.
    ASSERT_EQ(queue.count, 3u);
    ASSERT_NE(queue.head, NoItem);
    const DrawItem* item = &queue.items[queue.head];
    EXPECT_EQ(item->depth, 60);
    EXPECT_EQ(item->colour, 0);
    ASSERT_NE(item->next, NoItem);
    item = &queue.items[item->next];
    EXPECT_EQ(item->flags, DrawWell | DrawShade);
    EXPECT_EQ(item->player, 0);
    EXPECT_EQ(item->x, 110);
    EXPECT_EQ(item->y, 390);
    ASSERT_NE(item->next, NoItem);
    item = &queue.items[item->next];
    EXPECT_EQ(item->flags, DrawTwoTone);
    EXPECT_EQ(item->colour, 7);
    EXPECT_EQ(item->next, NoItem);
}

struct MaskCase {
    const char* name;
    std::vector<std::pair<int, int>> blocks;  // (row, col) of every block in the well
    int row, col;                             // the block looked at
    std::u16string top, bottom;
    // marked cells stay empty but carry attribute 0x40, and the cases show that such a cell closes
    // the side of the block next to it.
    std::vector<std::pair<int, int>> marked = {};  // empty cells with only an attr flag
};

TEST_F(PlayerViewTest, BlocksAreOutlinedOnTheirOpenSides) {
    // An edge is drawn on each side facing an open cell. Walls, the floor and other blocks close a
    // side. The cases show blocks in rows 20 and 21 with no top edge, and a block closed on every
    // side shows two spaces.
    const std::vector<MaskCase> cases = {
        {"lone block", {{10, 5}}, 10, 5, u"┌┐", u"└┘"},
        {"left of a pair", {{10, 5}, {10, 6}}, 10, 5, u"┌─", u"└─"},
        {"right of a pair", {{10, 5}, {10, 6}}, 10, 6, u"─┐", u"─┘"},
        {"under another", {{10, 5}, {11, 5}}, 10, 5, u"││", u"└┘"},
        {"beside the left wall", {{10, 1}}, 10, 1, u"─┐", u"─┘"},
        {"beside the right wall", {{10, 10}}, 10, 10, u"┌─", u"└─"},
        {"on the floor", {{1, 5}}, 1, 5, u"┌┐", u"││"},
        {"in the top playfield row", {{20, 5}}, 20, 5, u"││", u"└┘"},
        {"in the hidden row", {{21, 5}}, 21, 5, u"││", u"└┘"},
        {"walled in", {{1, 1}, {2, 1}, {1, 2}}, 1, 1, u"  ", u"  "},
        {"beside an empty cell with an attr flag", {{10, 5}}, 10, 5, u"┌─", u"└─", {{10, 6}}},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerState& player = makePlayer(0, 0x22, StateFlags::Started);
        for (const auto& [row, col] : c.blocks) cell(player, row, col).colour = 0x10 | ShapeI;
        for (const auto& [row, col] : c.marked) cell(player, row, col).attr = 0x40;
        clearCellBuffer(game.cellBuffer);
        drawWell(player);
        EXPECT_EQ(text(screenCol(c.col), screenRow(c.row), 2), c.top);
        EXPECT_EQ(text(screenCol(c.col), screenRow(c.row) + 1, 2), c.bottom);
        EXPECT_EQ(at(screenCol(c.col), screenRow(c.row)).attr, 0x40);
    }
}

TEST_F(PlayerViewTest, BlocksOfAPlayerNotStartedArePlainSquares) {
    // Player 1 is not started, so the block is a plain 2 by 2 square of spaces in 0x30. It sits at
    // screen column 2*col + 41, in player 1's well.
    PlayerState& player = makePlayer(1, 0x242, 0);
    cell(player, 10, 5).colour = 0x10 | ShapeT;
    EXPECT_EQ(drawWell(player), 4);
    EXPECT_EQ(text(2 * 5 + 41, screenRow(10), 2), u"  ");
    EXPECT_EQ(text(2 * 5 + 41, screenRow(10) + 1, 2), u"  ");
    EXPECT_EQ(at(2 * 5 + 41, screenRow(10)).attr, 0x30);
}

TEST_F(PlayerViewTest, LockFlashShowsWhiteForTwoDrawsThenTheShapeColour) {
    PlayerState& player = makePlayer(0, 0x22, StateFlags::Started);
    FieldCell& block = cell(player, 1, 3);
    // The flash counter sits in bits 0x70. Each step lowers it by one, and the step that finds it
    // at 0x10 clears CellFlash. So two draws show white 0xF0 and the third shows the shape colour
    // 0x40.
    block.colour = CellFlash | 0x20 | ShapeI;  // as the lock writes it
    const std::vector<std::pair<uint16_t, uint8_t>> draws = {
        {0xF0, CellFlash | 0x10 | ShapeI},
        {0xF0, 0x10 | ShapeI},
        {0x40, 0x10 | ShapeI},
    };
    for (const auto& [attr, colourAfter] : draws) {
        clearCellBuffer(game.cellBuffer);
        drawWell(player);
        stepWellFlashes(player);  // as the game's step does for each well drawn
        EXPECT_EQ(at(screenCol(3), screenRow(1)).attr, attr);
        EXPECT_EQ(block.colour, colourAfter);
    }
}

TEST_F(PlayerViewTest, FlashCounterZeroWrapsToSeven) {
    PlayerState& player = makePlayer(0, 0x22, StateFlags::Started);
    cell(player, 1, 3).colour = CellFlash | ShapeI;
    // With the counter at zero and CellFlash still set, the step wraps the counter to 0x70 rather
    // than clearing the flag.
    stepWellFlashes(player);
    EXPECT_EQ(cell(player, 1, 3).colour, CellFlash | 0x70 | ShapeI);
}

// Drawing only reads: the same queue drawn twice gives the same picture and
// leaves the lock flash where it was, so a host may draw a frame early.
TEST_F(PlayerViewTest, DrawingTheQueueChangesNothingInTheGame) {
    PlayerState& player = makePlayer(0, 0x22, StateFlags::Started | StateFlags::WellShown);
    FieldCell& block = cell(player, 1, 3);
    block.colour = CellFlash | 0x20 | ShapeI;
    queueView(player);
    CellBuffer first{}, second{};
    EXPECT_GT(drawPicture(game, first), 0);
    drawPicture(game, second);
    // Two draws give byte-identical pictures, and the block's colour keeps its flash bits, so only
    // stepWellFlashes advances the flash.
    EXPECT_EQ(std::memcmp(first, second, sizeof first), 0);
    EXPECT_EQ(block.colour, CellFlash | 0x20 | ShapeI);
    EXPECT_EQ(first[screenRow(1) * ScreenCols + screenCol(3)].attr, 0xF0);
}

TEST_F(PlayerViewTest, HiddenRowBlockIsHalfCoveredByTheFrame) {
    PlayerState& player = makePlayer(0, 0x22, StateFlags::Started | StateFlags::WellShown);
    cell(player, 21, 5).colour = 0x10 | ShapeI;
    queueView(player);
    drawFrame();
    // Row 21 lands on screen rows 5 and 6. The upper half shows the block's sides, and the lower
    // half is overwritten by the frame's top edge, which is queued after the well.
    EXPECT_EQ(text(11, 5, 2), u"││");
    EXPECT_EQ(at(11, 5).attr, 0x40);
    EXPECT_EQ(text(11, 6, 2), u"══");
    EXPECT_EQ(at(11, 6).attr, 0x7F);
}

TEST(ShadeFromTimer, LockTimerGivesTheShadeLevel) {
    // Listed values: zero and below give 0, 1 to 5 give 5, 6 to 9 give 6, 10 gives 5 again, 11
    // gives 6, 12 and 20 give 7, and 23 and above give 8.
    const std::vector<std::pair<int, int>> cases = {
        {-128, 0}, {-1, 0}, {0, 0}, {1, 5}, {5, 5}, {6, 6}, {9, 6},   {10, 5},
        {11, 6},   {12, 7}, {20, 7}, {23, 8}, {29, 8}, {30, 8}, {127, 8},
    };
    for (const auto& [timer, level] : cases) EXPECT_EQ(shadeFromTimer(timer), level) << "timer " << timer;
}

TEST_F(PlayerViewTest, ActivePieceIsBrightOnlyAtTheBrightLockTimers) {
    // Bright 0xC0 at timers 30, 11, 9 and 6; dark 0x40 at 10, 5, 1, 0 and -3. This matches shade
    // levels of 6 and above from shadeFromTimer.
    const std::vector<std::pair<int8_t, uint16_t>> cases = {
        {30, 0xC0}, {11, 0xC0}, {10, 0x40}, {9, 0xC0}, {6, 0xC0}, {5, 0x40}, {1, 0x40}, {0, 0x40}, {-3, 0x40},
    };
    for (const auto& [lockTimer, attr] : cases) {
        SCOPED_TRACE(static_cast<int>(lockTimer));
        PlayerState& player = makePlayer(0, 0x22, StateFlags::Started | StateFlags::PieceShown);
        placeActive(player, ShapeI, 4, 10, lockTimer);
        queueView(player);
        EXPECT_EQ(game.drawQueue.count, 4u);
        drawFrame();
        // Flat I at row 10 lies in box row 1, well row 9, columns 4 to 7.
        for (int col = 4; col <= 7; ++col) {
            EXPECT_EQ(at(screenCol(col), screenRow(9)).attr, attr);
            EXPECT_EQ(at(screenCol(col) + 1, screenRow(9) + 1).attr, attr);
        }
        EXPECT_EQ(at(screenCol(4), screenRow(10)).attr, 3);
    }
}

TEST_F(PlayerViewTest, ShadowMarksTheLandingRowUnderTheActivePiece) {
    PlayerState& player = makePlayer(0, 0x22,
                                     StateFlags::Started | StateFlags::PieceShown | StateFlags::ShadowShown);
    placeActive(player, ShapeT, 4, 20, 30);
    queueView(player);
    drawFrame();
    // Active T: box row 1 in well row 19, columns 4-6; the centre cell below.
    EXPECT_EQ(at(screenCol(4), screenRow(19)).attr, 0xB0);
    EXPECT_EQ(at(screenCol(5), screenRow(18)).attr, 0xB0);
    // Shadow at the floor: well rows 2 and 1, dark cyan.
    for (int col = 4; col <= 6; ++col) EXPECT_EQ(at(screenCol(col), screenRow(2)).attr, 0x30);
    EXPECT_EQ(at(screenCol(5), screenRow(1)).attr, 0x30);
    EXPECT_EQ(at(screenCol(4), screenRow(1)).attr, 3);
}

TEST_F(PlayerViewTest, ActivePieceCoversItsShadowWhenResting) {
    PlayerState& player = makePlayer(0, 0x22,
                                     StateFlags::Started | StateFlags::PieceShown | StateFlags::ShadowShown);
    placeActive(player, ShapeT, 4, 3, 30);  // already on the floor
    queueView(player);
    drawFrame();
    // At row 3 the piece and shadow coincide, and the piece's 0xB0 shows, so the piece is drawn
    // over its shadow.
    EXPECT_EQ(at(screenCol(4), screenRow(2)).attr, 0xB0);
    EXPECT_EQ(at(screenCol(5), screenRow(1)).attr, 0xB0);
}

TEST_F(PlayerViewTest, ShadowHidesFromLevel100UnlessTheModeKeepsIt) {
    struct Case {
        uint16_t mode, level;
        uint32_t blocks;
    };
    const std::vector<Case> cases = {
        {0x22, 999, 4}, {0x0400, 500, 4}, {0x0000, 99, 4}, {0x0000, 100, 0}, {0x0020, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " level " << c.level);
        PlayerState& player = makePlayer(0, c.mode, StateFlags::ShadowShown);
        player.level = c.level;
        placeActive(player, ShapeT, 4, 20, 30);
        queueView(player);
        EXPECT_EQ(game.drawQueue.count, c.blocks);
        // drawFrame also clears the shared queue, so the next case counts from zero.
        drawFrame();
    }
}

}  // namespace
