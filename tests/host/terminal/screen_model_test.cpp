#include "host/terminal/screen_model.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

struct Colours {
    int foreground;
    int background;
    bool bold;
    bool blank;
};

Colours coloursOf(uint16_t attr, ColourDepth depth) {
    CellStyle style = cellStyle(attr, depth);
    Colours c{-1, -1, style.bold, style.blank};
    if (style.pair != 0) pairColours(depth, style.pair, c.foreground, c.background);
    return c;
}

TEST(ScreenModel, ConsoleAttributesBecomeTerminalColours) {
    struct Case {
        uint16_t attr;
        ColourDepth depth;
        Colours expected;
    } cases[] = {
        {0x03, ColourDepth::Sixteen, {6, 0, false, false}},   // cyan (blue+green) on black
        {0x1F, ColourDepth::Sixteen, {15, 4, false, false}},  // bright white on blue
        {0x1F, ColourDepth::Eight, {7, 4, true, false}},      // bright as bold
        {0xE0, ColourDepth::Sixteen, {0, 11, false, false}},  // black on bright yellow
        {0xE0, ColourDepth::Eight, {0, 3, false, false}},     // a bright background is plain
        {0x4C, ColourDepth::Sixteen, {9, 1, false, false}},   // bright red on red
        {0x4C, ColourDepth::Eight, {7, 1, true, false}},      // would vanish: white instead
        {0x77, ColourDepth::Sixteen, {0, 7, false, true}},    // same colours: a blank cell
        {0x08, ColourDepth::None, {-1, -1, true, false}},
        {0x00, ColourDepth::None, {-1, -1, false, true}},
    };
    for (const Case& c : cases) {
        Colours got = coloursOf(c.attr, c.depth);
        EXPECT_EQ(got.foreground, c.expected.foreground) << std::hex << c.attr;
        EXPECT_EQ(got.background, c.expected.background) << std::hex << c.attr;
        EXPECT_EQ(got.bold, c.expected.bold) << std::hex << c.attr;
        EXPECT_EQ(got.blank, c.expected.blank) << std::hex << c.attr;
    }
}

// Every attribute gets a pair in range, and a pair stands for one colour combination.
TEST(ScreenModel, PairsAreInRangeAndDistinct) {
    for (ColourDepth depth : {ColourDepth::Eight, ColourDepth::Sixteen}) {
        std::set<std::pair<int, int>> seen;
        for (int pair = 1; pair <= colourPairCount(depth); ++pair) {
            int foreground = 0, background = 0;
            pairColours(depth, pair, foreground, background);
            EXPECT_NE(foreground, background);
            EXPECT_TRUE(seen.insert({foreground, background}).second) << pair;
        }
        for (int attr = 0; attr < 256; ++attr) {
            CellStyle style = cellStyle(static_cast<uint16_t>(attr), depth);
            EXPECT_GE(style.pair, 1);
            EXPECT_LE(style.pair, colourPairCount(depth));
        }
    }
    EXPECT_EQ(colourPairCount(ColourDepth::Sixteen), 240);  // fits COLOR_PAIR's 255 without extended pairs
}

TEST(ScreenModel, ColourDepthOfTerminals) {
    EXPECT_EQ(colourDepthFor(true, 256, 65536), ColourDepth::Sixteen);  // xterm-256color
    EXPECT_EQ(colourDepthFor(true, 16, 256), ColourDepth::Sixteen);
    EXPECT_EQ(colourDepthFor(true, 8, 64), ColourDepth::Eight);  // xterm, the Linux console
    EXPECT_EQ(colourDepthFor(true, 8, 56), ColourDepth::None);   // not enough pairs
    EXPECT_EQ(colourDepthFor(false, 0, 0), ColourDepth::None);
}

TEST(ScreenModel, OnlyChangedCellsAreFed) {
    static Cell shown[ScreenCols * ScreenRows];
    static Cell next[ScreenCols * ScreenRows];
    std::vector<int> changed;
    changedCells(shown, next, ScreenCols * ScreenRows, true, changed);
    EXPECT_EQ(changed.size(), size_t(ScreenCols * ScreenRows));
    changedCells(shown, next, ScreenCols * ScreenRows, false, changed);
    EXPECT_TRUE(changed.empty());
    next[123] = Cell{u'x', 0};
    next[3999] = Cell{0, 0x10};  // an attribute alone counts
    changedCells(shown, next, ScreenCols * ScreenRows, false, changed);
    EXPECT_EQ(changed, (std::vector<int>{123, 3999}));
    changedCells(shown, next, ScreenCols * ScreenRows, false, changed);
    EXPECT_TRUE(changed.empty());
}

TEST(ScreenModel, ReportValuesLineUp) {
    const char16_t* text =
        u"Grade:\t\t S1\nLevel:\t\t57\nMedal SectionTime:\tGold\nMedal COmbo:\tNone\nplain line\nA:\tb\tc";
    std::vector<std::u16string> expected = {
        u"Grade:               S1", u"Level:              57", u"Medal SectionTime:  Gold",
        u"Medal COmbo:        None", u"plain line", u"A:                  b c",
    };
    EXPECT_EQ(layoutReport(text), expected);
}

TEST(ScreenModel, Utf8) {
    EXPECT_EQ(toUtf8(u"A\u00e9\u2591"), "A\xc3\xa9\xe2\x96\x91");
    EXPECT_EQ(toUtf8(std::u16string(1, char16_t(0xD800))), "?");
}

}  // namespace
