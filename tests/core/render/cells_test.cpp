/*
 * Tests the character-cell renderer. clearCellBuffer resets the screen. blitOpaque and
 * blitTransparent copy one frame of a Sprite at a pixel position, 8 pixels per cell, and clip it
 * to the screen. drawSprite picks the attribute and copy mode from its flags and colour and
 * repeats tiles by scale. drawBlockColumn stacks entries up a column. Every call returns the
 * number of cells it wrote, and countChanged checks that number against the cleared state, so
 * stray writes outside the sprite fail the test.
 */
#include "core/render/cells.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// 4 by 4, every character distinct and none a space.
constexpr char16_t SolidChars[] = u"ABCDEFGHIJKLMNOP";
// Holds the same text as SolidChars, so expected characters can be looked up by index i*4+j.
const Sprite Solid{0, 0, 4, 4, u"ABCDEFGHIJKLMNOP"};

// 3 by 2 with a space in each row; frame 1 follows frame 0.
const Sprite Holed{0, 0, 3, 2, u"A CD F" u"g ij l"};

// All spaces, so only the attribute shows, as a solid block when copied opaquely.
const Sprite Block{0, 0, 2, 2, u"    "};

// 1.0 in 16.16 fixed point, used for the drawSprite scales.
constexpr int32_t One = 0x10000;
constexpr char16_t Shade = u'\u2591';

class CellBufferTest : public ::testing::Test {
protected:
    void SetUp() override { clearCellBuffer(cells); }
    const Cell& at(int col, int row) const { return cells[row * ScreenCols + col]; }
    int countChanged() const {
        int changed = 0;
        // A cell counts as changed when either its character or its attribute differs from the
        // cleared light shade in attribute 3.
        for (const Cell& cell : cells) changed += (cell.ch != Shade || cell.attr != 3) ? 1 : 0;
        return changed;
    }
    CellBuffer cells;
};

TEST_F(CellBufferTest, ClearFillsEveryCellWithLightShadeInCyan) {
    // Zeroing first makes the clear overwrite every cell, not just leave the buffer as it already
    // was.
    std::memset(cells, 0, sizeof cells);
    clearCellBuffer(cells);
    EXPECT_EQ(countChanged(), 0);
}

struct ClipCase {
    const char* name;
    int16_t x, y;
    int expected;  // cells written
    int firstCol, firstRow;  // on-screen cell holding SolidChars[0], if any
};

TEST_F(CellBufferTest, OpaqueCopyWritesOnlyOnScreenCells) {
    // The clip cases bound an 80 by 50 screen. Column -3 leaves only one of four columns visible,
    // 4 cells. Rows 48 and 49 leave two rows, 8 cells. The bottom-right corner leaves 1 cell. Row
    // -4 leaves nothing.
    const std::vector<ClipCase> cases = {
        {"inside", 8 * 10, 8 * 20, 16, 10, 20},
        {"column -3", -24, 8 * 20, 4, -3, 20},
        {"row 48", 8 * 10, 8 * 48, 8, 10, 48},
        {"column 78", 8 * 78, 8 * 20, 8, 78, 20},
        {"row -3", 8 * 10, -24, 4, 10, -3},
        {"bottom-right corner", 8 * 79, 8 * 49, 1, 79, 49},
        {"above the top", 8 * 10, -32, 0, 10, -4},
        {"right of the edge", 8 * 80, 0, 0, 80, 0},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearCellBuffer(cells);
        EXPECT_EQ(blitOpaque(cells, Solid, 0, c.x, c.y, 0x1E), c.expected);
        EXPECT_EQ(countChanged(), c.expected);
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                const int col = c.firstCol + j, row = c.firstRow + i;
                // Cells of the sprite that fall off screen are not checked; the count above
                // already proves they were not written.
                if (col < 0 || col >= ScreenCols || row < 0 || row >= ScreenRows) continue;
                EXPECT_EQ(at(col, row).ch, SolidChars[i * 4 + j]);
                EXPECT_EQ(at(col, row).attr, 0x1E);
            }
        }
    }
}

TEST_F(CellBufferTest, PositionsRoundTowardsMinusInfinityBeforeTheOffset) {
    // The first two Sprite fields act as a cell offset, so this sprite moves 5 columns right and 2
    // rows up. Pixel x is floored to a cell first: x from -8 to -1 gives -1 plus 5, column 4, and
    // 0 to 7 gives column 5. y 80 gives row 10 minus 2, row 8.
    const Sprite shifted{5, -2, 1, 1, u"Q"};
    for (int16_t x = -8; x <= 7; ++x) {
        SCOPED_TRACE(x);
        clearCellBuffer(cells);
        ASSERT_EQ(blitOpaque(cells, shifted, 0, x, 8 * 10, 1), 1);
        const int col = x < 0 ? 4 : 5;
        EXPECT_EQ(at(col, 8).ch, u'Q');
    }
}

TEST_F(CellBufferTest, TransparentCopyKeepsTheCellUnderASpace) {
    cells[5 * ScreenCols + 11] = Cell{u'Z', 0x42};
    // Only the 4 non-space characters are written. The space at (11,5) keeps Z in 0x42, and the
    // space at (11,6) keeps the cleared shade.
    EXPECT_EQ(blitTransparent(cells, Holed, 0, 8 * 10, 8 * 5, 7), 4);
    EXPECT_EQ(at(10, 5).ch, u'A');
    EXPECT_EQ(at(10, 5).attr, 7);
    EXPECT_EQ(at(11, 5).ch, u'Z');
    EXPECT_EQ(at(11, 5).attr, 0x42);
    EXPECT_EQ(at(11, 6).ch, Shade);
    EXPECT_EQ(at(11, 6).attr, 3);
}

TEST_F(CellBufferTest, OpaqueCopyWritesSpacesInTheAttribute) {
    cells[5 * ScreenCols + 11] = Cell{u'Z', 0x42};
    // The opaque copy writes all 6 cells, spaces included, each with the given attribute.
    EXPECT_EQ(blitOpaque(cells, Holed, 0, 8 * 10, 8 * 5, 7), 6);
    EXPECT_EQ(at(11, 5).ch, u' ');
    EXPECT_EQ(at(11, 5).attr, 7);
}

TEST_F(CellBufferTest, FrameSelectsTheBlockAfterTheEarlierFrames) {
    // Frame 1 starts after the first width*height characters, so it is the second block, "g ij l".
    EXPECT_EQ(blitOpaque(cells, Holed, 1, 0, 0, 7), 6);
    EXPECT_EQ(std::u16string({at(0, 0).ch, at(1, 0).ch, at(2, 0).ch, at(0, 1).ch, at(1, 1).ch, at(2, 1).ch}),
              u"g ij l");
}

TEST_F(CellBufferTest, EmptySpriteWritesNothing) {
    // A zero height or zero width writes nothing, even when tiled at scale 2.
    const Sprite noRows{0, 0, 4, 0, u"ABCDEFGHIJKLMNOP"};
    const Sprite noColumns{0, 0, 0, 4, u"ABCDEFGHIJKLMNOP"};
    EXPECT_EQ(blitOpaque(cells, noRows, 0, 0, 0, 7), 0);
    EXPECT_EQ(blitTransparent(cells, noColumns, 0, 0, 0, 7), 0);
    EXPECT_EQ(drawSprite(cells, DrawTile | DrawShade, 0, 0, noRows, 0, 4, 2 * One, 2 * One), 0);
    EXPECT_EQ(countChanged(), 0);
}

// colour: the cases use the low byte as the colour and, with DrawShade, the high byte as the shade
// level. expectedCount is 6 only when the copy is opaque.
struct AttributeCase {
    const char* name;
    uint8_t flags;
    uint16_t colour;
    uint16_t expectedAttr;
    int expectedCount;  // the Holed sprite has 4 non-spaces, 6 cells
};

TEST_F(CellBufferTest, DrawSpriteChoosesAttributeAndCopy) {
    // As traced by the cases, shade level 6 adds 0x08 to colour 4. Level 5 and the levels 0x80 and
    // 0xFF leave it as it is. DrawTwoTone maps 7 to 0x7F and 0 to 0x08. A solid tile puts the
    // colour in the high nibble, 0x20 or 0xA0.
    const std::vector<AttributeCase> cases = {
        {"plain colour", 0, 0x0004, 0x04, 4},
        {"plain ignores shade", 0, 0x0904, 0x04, 4},
        {"two-tone grey", DrawTwoTone, 0x0007, 0x7F, 4},
        {"two-tone black", DrawTwoTone, 0x0000, 0x08, 4},
        {"two-tone wins over shade", DrawTwoTone | DrawShade, 0x0907, 0x7F, 4},
        {"shade 5 is dark", DrawShade, 0x0504, 0x04, 4},
        {"shade 6 is bright", DrawShade, 0x0604, 0x0C, 4},
        {"shade 0x80 is negative", DrawShade, 0x8004, 0x04, 4},
        {"shade 0xFF is negative", DrawShade, 0xFF04, 0x04, 4},
        {"well bit ignored", DrawWell | DrawShade, 0x0604, 0x0C, 4},
        {"tiled solid dark", DrawTile | DrawShade, 0x0502, 0x20, 6},
        {"tiled solid bright", DrawTile | DrawShade, 0x0602, 0xA0, 6},
        {"tiled outline ignores two-tone", DrawTile | DrawTwoTone, 0x0907, 0x07, 4},
    };
    for (const AttributeCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearCellBuffer(cells);
        EXPECT_EQ(drawSprite(cells, c.flags, 8 * 10, 8 * 5, Holed, 0, c.colour, One, One), c.expectedCount);
        EXPECT_EQ(at(10, 5).attr, c.expectedAttr);
        // Only opaque copies overwrite the space at (11,5); transparent ones leave the shade
        // there.
        const bool opaque = c.expectedCount == 6;
        EXPECT_EQ(at(11, 5).ch, opaque ? u' ' : Shade);
    }
}

TEST_F(CellBufferTest, TileRepeatsByTheIntegerPartOfTheScales) {
    // Scales of 1.5, 0.25, zero and negative all have an integer part of at most 1, so each yields
    // a single copy of 4 cells.
    const std::vector<std::pair<int32_t, int32_t>> singleCopy = {
        {One, One}, {One + One / 2, One}, {One / 4, One / 4}, {0, 0}, {-2 * One, One}};
    for (const auto& [sx, sy] : singleCopy) {
        SCOPED_TRACE(sx);
        clearCellBuffer(cells);
        EXPECT_EQ(drawSprite(cells, DrawTile | DrawShade, 8 * 10, 8 * 10, Block, 0, 0x0004, sx, sy), 4);
    }
}

TEST_F(CellBufferTest, SolidTileOfScaleTwoMakesAFourByFourSquare) {
    // Scale 2 on both axes repeats the 2 by 2 block twice each way: 4 copies of 4 cells make a 4
    // by 4 square.
    EXPECT_EQ(drawSprite(cells, DrawTile | DrawShade, 8 * 10, 8 * 10, Block, 0, 0x0604, 2 * One, 2 * One), 16);
    EXPECT_EQ(countChanged(), 16);
    for (int row = 10; row < 14; ++row) {
        for (int col = 10; col < 14; ++col) {
            EXPECT_EQ(at(col, row).ch, u' ');
            EXPECT_EQ(at(col, row).attr, 0xC0);
        }
    }
}

TEST_F(CellBufferTest, OutlineTileStepsOneCellAndOverlaps) {
    const Sprite pair{0, 0, 2, 1, u"AB"};
    // Three copies at columns 10, 11 and 12; each later one covers the earlier B.
    EXPECT_EQ(drawSprite(cells, DrawTile, 8 * 10, 8 * 3, pair, 0, 0x0005, 3 * One, One), 6);
    EXPECT_EQ(std::u16string({at(10, 3).ch, at(11, 3).ch, at(12, 3).ch, at(13, 3).ch}), u"AAAB");
    EXPECT_EQ(at(13, 3).attr, 5);
    EXPECT_EQ(countChanged(), 4);
}

TEST_F(CellBufferTest, BlockColumnStacksEntriesUpwardsFromTheGivenRow) {
    const Sprite outlined{0, 0, 2, 2, u"\u250C\u2510\u2514\u2518"};
    // Each entry is a sprite and a colour; a null sprite leaves its row untouched.
    const BlockEntry entries[4] = {
        {&outlined, 0x0502},  // row 0: dark green
        {nullptr, 0x0F0F},    // row 1: nothing
        {&Block, 0x0604},     // row 2: bright red
        {&outlined, 0x000F},  // row 3: white
    };
    // Column 3 of a grid whose column 0 is at x 14: x 62, screen column 7.
    EXPECT_EQ(drawBlockColumn(cells, 3, 382, entries, 4, 14), 12);
    EXPECT_EQ(countChanged(), 12);
    EXPECT_EQ(at(7, 47).ch, u'\u250C');
    EXPECT_EQ(at(8, 48).ch, u'\u2518');
    EXPECT_EQ(at(7, 47).attr, 0x20);
    EXPECT_EQ(at(7, 45).ch, Shade);
    EXPECT_EQ(at(7, 43).ch, u' ');
    EXPECT_EQ(at(8, 44).attr, 0xC0);
    EXPECT_EQ(at(7, 41).ch, u'\u250C');
    EXPECT_EQ(at(7, 41).attr, 0xF0);
}

}  // namespace
