/*
 * Tests the terminal display layout functions against fixed expected values. layoutFor picks a
 * display mode, an origin and an optional side panel from a terminal size and the user's choices;
 * displayNeeds gives the matching size notice. cellColour, blendColour and compactCell reduce
 * picture cells to console colours and half-block cells, and compactPicture applies compactCell to
 * pairs of picture rows to fill the 24-row compact picture.
 */
#include "host/terminal/display_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row lists the inputs to layoutFor, then the layout it must give; originX, originY and the
// panel fields are checked only when the mode is not None.
TEST(DisplayLayout, ModeOriginAndPanelForEachSize) {
    struct Case {
        int cols, rows;
        DisplayChoice choice;
        bool panelWanted;
        DisplayMode mode;
        int originX, originY;
        bool panel;
        int panelX;
    } cases[] = {
        {80, 50, DisplayChoice::Auto, true, DisplayMode::Full, 0, 0, false, 0},
        {80, 49, DisplayChoice::Auto, true, DisplayMode::Compact, 0, 12, false, 0},
        {80, 24, DisplayChoice::Auto, true, DisplayMode::Compact, 0, 0, false, 0},
        {79, 50, DisplayChoice::Auto, true, DisplayMode::None, 0, 0, false, 0},
        {80, 23, DisplayChoice::Auto, true, DisplayMode::None, 0, 0, false, 0},
        {80, 40, DisplayChoice::Full, true, DisplayMode::None, 0, 0, false, 0},
        {80, 50, DisplayChoice::Compact, true, DisplayMode::Compact, 0, 13, false, 0},
        {99, 50, DisplayChoice::Auto, true, DisplayMode::Full, 9, 0, false, 0},       // 19 spare: no panel
        {100, 24, DisplayChoice::Auto, true, DisplayMode::Compact, 0, 0, true, 82},   // 20 spare: a panel of 18
        {120, 50, DisplayChoice::Auto, true, DisplayMode::Full, 7, 0, true, 89},      // panel of 24, centred with it
        {120, 50, DisplayChoice::Auto, false, DisplayMode::Full, 20, 0, false, 0},    // --no-panel
        {240, 120, DisplayChoice::Auto, true, DisplayMode::Full, 67, 35, true, 149},
    };
    // Worked case: 120x50 with a panel gives originX 7, so the picture ends at column 87 and the
    // panel starts at 89, two columns later. Without the panel the picture is centred alone: (120
    // - 80) / 2 = 20.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows) + " choice " +
                     std::to_string(static_cast<int>(c.choice)));
        // The second well in use (a ghost drawn there): the panel only beside the picture.
        const DisplayLayout layout = layoutFor(c.cols, c.rows, c.choice, c.panelWanted, false);
        // An explicit choice never falls back: Full on 80x40 gives None rather than Compact, and
        // Compact on 80x50 is centred at row (50 - 24) / 2 = 13.
        EXPECT_EQ(layout.mode, c.mode);
        if (c.mode == DisplayMode::None) continue;
        EXPECT_EQ(layout.originX, c.originX);
        EXPECT_EQ(layout.originY, c.originY);
        // The picture height is fixed by the mode, whatever the terminal size: 50 rows for Full
        // and 24 for Compact.
        EXPECT_EQ(layout.height, c.mode == DisplayMode::Full ? 50 : 24);
        EXPECT_EQ(layout.panel, c.panel);
        if (!c.panel) continue;
        EXPECT_EQ(layout.panelX, c.panelX);
        // The panel must fit inside the terminal and leave at least one column between itself and
        // the 80-column picture.
        EXPECT_LE(layout.panelX + layout.panelWidth, c.cols) << "the panel fits";
        EXPECT_GE(layout.panelX, layout.originX + 80 + 1) << "the panel stays off the picture";
    }
}

TEST(DisplayLayout, NoticeSaysWhatEachModeNeeds) {
    EXPECT_EQ(std::string(displayNeeds(DisplayChoice::Auto)), "80 x 50 (full) or 80 x 24 (compact)");
    EXPECT_EQ(std::string(displayNeeds(DisplayChoice::Full)), "80 x 50");
    EXPECT_EQ(std::string(displayNeeds(DisplayChoice::Compact)), "80 x 24 (compact)");
}

// Each kind of picture cell becomes one colour (console colours).
TEST(DisplayLayout, CellColourByKind) {
    // Attributes take the high nibble as background and the low nibble as foreground. A space
    // shows its background, and most other glyphs show their foreground. Shade glyphs blend the
    // two: 0x9C blends 12 over 9, giving 5.
    struct Case {
        const char* what;
        Cell cell;
        int colour;
    } cases[] = {
        {"a block's body: its background", {u' ', 0xC0}, 12},
        {"a block's outline: the block", {u'\u250C', 0x40}, 4},
        {"a block's outline, flashing", {u'\u2500', 0xF0}, 15},
        {"the well frame: its line", {u'\u2550', 0x7F}, 15},
        {"the frame's corner", {u'\u2554', 0x7F}, 15},
        {"the screen's texture: cyan dots on black", {u'\u2591', 0x03}, 3},
        {"the well's texture: dark grey dots on black", {u'\u2591', 0x08}, 8},
        {"a shade over grey: blend of white and grey", {u'\u2591', 0x7F}, 15},
        {"a shade of bright red on bright blue: magenta", {u'\u2592', 0x9C}, 5},
        {"a spark: its foreground", {u'\u2022', 0x0E}, 14},
        {"a full block: its foreground", {u'\u2588', 0x0A}, 10},
        {"the empty buffer before the first frame", {0, 0x00}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(cellColour(c.cell), c.colour) << c.what;
}

// A tie in distance keeps the foreground, so dark cyan (3) over black stays 3. White over black is
// nearest to dark grey (8).
TEST(DisplayLayout, BlendIsTheNearestConsoleColourTiesToTheForeground) {
    struct Case {
        int foreground, background, blend;
    } cases[] = {
        {3, 0, 3},    // (0,64,64): as near to black as to dark cyan
        {8, 0, 8},    // (64,64,64): as near to black as to dark grey
        {15, 0, 8},   // white on black: dark grey
        {0, 15, 8},
        {12, 12, 12}, // a colour with itself
        {9, 12, 5},   // blue and red: magenta
    };
    for (const Case& c : cases)
        EXPECT_EQ(blendColour(c.foreground, c.background), c.blend) << c.foreground << " over " << c.background;
}

// When the two halves differ, the ▀ glyph is shown with the upper colour as foreground and the
// lower colour as background. For example, 0x40 over 0x20 gives 0x24. When only the lower half is
// bright, ▄ puts the lower colour in front instead. Text in either half is kept whole.
TEST(DisplayLayout, CompactCellHalfBlocksAndText) {
    const Cell block{u' ', 0x40};        // red block
    const Cell brightBlock{u' ', 0xC0};  // bright red block (a fresh piece)
    const Cell well{u'\u2591', 0x08};
    const Cell letter{u'R', 0x0F};
    struct Case {
        const char* what;
        Cell upper, lower;
        Cell shown;
    } cases[] = {
        {"two colours: upper half, upper colour in front", block, Cell{u' ', 0x20}, {u'\u2580', 0x24}},
        {"one colour: a plain cell", block, block, {u' ', 0x44}},
        {"both bright: upper half", well, brightBlock, {u'\u2580', 0xC8}},
        {"the lower bright, the upper dim: lower half in front", block, brightBlock, {u'\u2584', 0x4C}},
        {"dark grey well below a block: lower half in front", block, well, {u'\u2584', 0x48}},
        {"a letter above: kept", letter, well, letter},
        {"a letter below: kept", well, letter, letter},
        {"letters in both: the upper", letter, Cell{u'G', 0x0E}, letter},
        {"a spark is a colour, not text", Cell{u'\u00B7', 0x0E}, well, {u'\u2580', 0x8E}},
    };
    for (const Case& c : cases) {
        const Cell got = compactCell(c.upper, c.lower);
        EXPECT_EQ(got.ch, c.shown.ch) << c.what;
        EXPECT_EQ(got.attr, c.shown.attr) << c.what << std::hex << " got " << got.attr;
    }
}

// Terminal row r shows picture rows 1+2r and 2+2r; rows 0 and 49 are left out.
TEST(DisplayLayout, CompactPictureTakesRowsOneToFortyEight) {
    // Each picture row gets background (row % 16), so neighbouring rows differ and a mismatched
    // row pairing shows up in the attributes.
    static Cell picture[ScreenCells];
    for (int row = 0; row < ScreenRows; ++row)
        for (int col = 0; col < ScreenCols; ++col)
            picture[row * ScreenCols + col] = Cell{u' ', static_cast<uint16_t>((row % 16) << 4)};
    static Cell compact[CompactCells];
    compactPicture(picture, compact);
    // Compact row r must equal compactCell applied to picture rows 1+2r and 2+2r, checked here at
    // column 5.
    for (int r = 0; r < CompactRows; ++r) {
        const Cell expected = compactCell(picture[(1 + 2 * r) * ScreenCols + 5], picture[(2 + 2 * r) * ScreenCols + 5]);
        EXPECT_EQ(compact[r * ScreenCols + 5].attr, expected.attr) << r;
        EXPECT_EQ(compact[r * ScreenCols + 5].ch, expected.ch) << r;
    }
    // The low nibble is the foreground colour, and here it must come from picture row 1, which
    // shows that row 0 is skipped.
    EXPECT_EQ(compact[0].attr & 15, cellColour(picture[ScreenCols])) << "row 1 on top";
}

}  // namespace
