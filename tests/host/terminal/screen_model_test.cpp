#include "host/terminal/screen_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "core/data/shapes.h"
#include "core/step/game.h"
#include "host/replay.h"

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
        {0x08, ColourDepth::Eight, {0, 0, true, false}},      // dark grey stays bold black, not white
        {0x7F, ColourDepth::Eight, {7, 7, true, false}},      // the frame: bold white on grey
        {0x0F, ColourDepth::Eight, {7, 0, true, false}},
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

// Every attribute gets a pair in range, and a pair stands for one colour
// combination; only black and white (eight colours) have pairs over themselves.
TEST(ScreenModel, PairsAreInRangeAndDistinct) {
    for (ColourDepth depth : {ColourDepth::Eight, ColourDepth::Sixteen}) {
        std::set<std::pair<int, int>> seen;
        for (int pair = 1; pair <= colourPairCount(depth); ++pair) {
            int foreground = 0, background = 0;
            pairColours(depth, pair, foreground, background);
            if (foreground == background) {
                EXPECT_TRUE(depth == ColourDepth::Eight && (foreground == 0 || foreground == 7)) << pair;
            }
            EXPECT_TRUE(seen.insert({foreground, background}).second) << pair;
        }
        for (int attr = 0; attr < 256; ++attr) {
            CellStyle style = cellStyle(static_cast<uint16_t>(attr), depth);
            EXPECT_GE(style.pair, 1);
            EXPECT_LE(style.pair, colourPairCount(depth));
        }
    }
    EXPECT_EQ(colourPairCount(ColourDepth::Sixteen), 240);  // fits COLOR_PAIR's 255 without extended pairs
    EXPECT_LT(colourPairCount(ColourDepth::Eight), 64);      // the Linux console and xterm have 64 (0 is fixed)
}

// Eight colours: what stays apart that must (the lock flash, the frame, the
// falling piece's bright and dim shade, the well's dark grey).
TEST(ScreenModel, EightColoursKeepTheShadesApart) {
    struct Look {
        int foreground, background;
        bool bold, solid;
    };
    auto look = [](Cell cell) {
        const CellStyle style = cellStyleFor(cell, ColourDepth::Eight);
        Look l{-1, -1, style.bold, style.solid};
        pairColours(ColourDepth::Eight, style.pair, l.foreground, l.background);
        return l;
    };
    struct Case {
        const char* what;
        Cell cell;
        Look expected;
    } cases[] = {
        {"falling piece, bright: a bold block", {u' ', 0xC0}, {1, 0, true, true}},
        {"falling piece, dim: its background", {u' ', 0x40}, {0, 1, false, false}},
        {"lock flash: a bold white block", {u' ', 0xF0}, {7, 7, true, true}},
        {"lock flash on an outline: black on white", {u'\u250C', 0xF0}, {0, 7, false, false}},
        {"the frame: bold white on grey", {u'\u2550', 0x7F}, {7, 7, true, false}},
        {"the well: bold black on black", {u'\u2591', 0x08}, {0, 0, true, false}},
        {"bright black background: a bold black block", {u' ', 0x80}, {0, 0, true, true}},
        {"the screen's dots: cyan on black", {u'\u2591', 0x03}, {6, 0, false, false}},
    };
    for (const Case& c : cases) {
        const Look got = look(c.cell);
        EXPECT_EQ(got.foreground, c.expected.foreground) << c.what;
        EXPECT_EQ(got.background, c.expected.background) << c.what;
        EXPECT_EQ(got.bold, c.expected.bold) << c.what;
        EXPECT_EQ(got.solid, c.expected.solid) << c.what;
    }
    // Sixteen colours draw every cell as it is.
    EXPECT_FALSE(cellStyleFor(Cell{u' ', 0xC0}, ColourDepth::Sixteen).solid);
}

TEST(ScreenModel, ConsoleColoursInTheFixedCube) {
    EXPECT_EQ(nearestFixedColour(0x000000), 16);
    EXPECT_EQ(nearestFixedColour(0xFFFFFF), 231);
    EXPECT_EQ(nearestFixedColour(0x0000FF), 21);
    EXPECT_EQ(nearestFixedColour(0x808080), 244);  // grey ramp 128
    EXPECT_EQ(nearestFixedColour(0xC0C0C0), 250);  // 188, nearer than the cube's 175 or 215
    EXPECT_EQ(nearestFixedColour(0x000080), 18);   // 0, 0, 135
    for (int colour = 0; colour < 16; ++colour) EXPECT_EQ(terminalColour(terminalColour(colour)), colour);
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

namespace {

// Every game past its intro leaves its report on the shell: in play, and on
// the ending at level 999 (reached by the recorded long game); none in the intro.
TEST(ScreenModel, ShellReportAfterEveryGamePastItsIntro) {
    Replay replay;
    std::string error;
    ASSERT_TRUE(loadReplay(std::string(KOVA_SOURCE_DIR) + "/demo/long-999.kova", replay, error)) << error;
    auto game = std::make_unique<Game>();
    startGame(*game, replay.seed);
    EXPECT_EQ(shellReportAfterGame(*game), "") << "before the first frame";
    ReplayCursor cursor(replay);
    auto step = [&] {
        const FrameInput input = cursor.next();
        const ButtonBits raw[2] = {input.keys, 0};
        stepGame(*game, raw, Picture::Skip);
    };
    step();
    EXPECT_EQ(shellReportAfterGame(*game), "") << "in the intro";
    while (game->players[0].phase == PhaseIntro) step();
    const std::string inPlay = shellReportAfterGame(*game);
    EXPECT_EQ(inPlay.rfind("KOVA Game Over\nGrade:", 0), 0u) << inPlay;
    EXPECT_NE(inPlay.find("\nLevel:              0\n"), std::string::npos) << inPlay;
    while (game->players[0].phase != PhaseEnding && game->loopCounter < 40000) step();
    ASSERT_EQ(game->players[0].phase, PhaseEnding);
    const std::string ending = shellReportAfterGame(*game);
    EXPECT_NE(ending.find("\nLevel:              999\n"), std::string::npos) << ending;
    EXPECT_NE(ending.find("Medal COmbo:"), std::string::npos) << ending;
}

}  // namespace

// The compact picture's half blocks in eight colours, against what sixteen
// colours show (the upper and lower halves' console colours).
TEST(ScreenModel, HalfBlocksInEightColoursStayClosestToSixteen) {
    constexpr char16_t Upper = u'\u2580', Lower = u'\u2584';
    auto halves = [](const Cell& cell) {
        int upper = -1, lower = -1;
        eightColourHalves(cellStyleFor(cell, ColourDepth::Eight), cell.ch, upper, lower);
        return std::pair<int, int>{upper, lower};
    };
    struct Case {
        const char* what;
        Cell cell;
        std::pair<int, int> shown;  // sixteen colours show the cell's own two
    } cases[] = {
        {"bright cyan over dark cyan: cyan, never white", {Upper, 0x3B}, {11, 11}},
        {"bright blue over dark blue", {Upper, 0x19}, {9, 9}},
        {"dark grey over black: bold black", {Upper, 0x08}, {8, 0}},
        {"white over grey: bold white", {Upper, 0x7F}, {15, 7}},
        {"green over red", {Upper, 0x42}, {2, 4}},
        {"black over bright blue: the lower half bright", {Lower, 0x09}, {0, 9}},
        {"grey over white", {Lower, 0x7F}, {7, 15}},
        {"bright red over bright yellow: the yellow half kept", {Upper, 0xEC}, {4, 14}},
    };
    for (const Case& c : cases) EXPECT_EQ(halves(c.cell), c.shown) << c.what;
    // Where eight colours can show both halves as they are, they do.
    for (int top = 0; top < 16; ++top)
        for (int bottom = 0; bottom < 8; ++bottom) {
            const bool ownPair = (top & 7) == bottom && (top == 8 || top == 15);
            if ((top & 7) == bottom && !ownPair) continue;
            EXPECT_EQ(halves(Cell{Upper, static_cast<uint16_t>(top | bottom << 4)}), std::make_pair(top, bottom))
                << top << " over " << bottom;
        }
}

// The distinct palette: the piece colours (the console colours the shapes are
// drawn in) differ pairwise in lightness, dim by 10 and bright by 5 at least,
// so they are told apart by lightness as well as hue; the console palette is
// the console's own.
TEST(ScreenModel, DistinctPaletteSetsPieceColoursApartInLightness) {
    struct Case {
        int bright;  // 0 for the dim colours, 8 for the bright ones
        double margin;
    } cases[] = {{0, 10.0}, {8, 5.0}};
    std::set<int> pieceColours;
    for (int shape = 2; shape <= 8; ++shape) pieceColours.insert(shapeColours[shape]);  // I and L share one
    ASSERT_EQ(pieceColours.size(), 6u);
    for (const Case& c : cases)
        for (int a : pieceColours)
            for (int b : pieceColours) {
                if (a >= b) continue;
                const double la = lightness(paletteRgb(Palette::Distinct, a + c.bright));
                const double lb = lightness(paletteRgb(Palette::Distinct, b + c.bright));
                EXPECT_GE(std::abs(la - lb), c.margin) << a + c.bright << " and " << b + c.bright;
            }
    EXPECT_NEAR(lightness(0x000000), 0.0, 0.01);
    EXPECT_NEAR(lightness(0xFFFFFF), 100.0, 0.01);
    EXPECT_EQ(paletteRgb(Palette::Console, 11), 0x00FFFFu);
    EXPECT_EQ(nearestConsoleColour(0x00FFFF), 11);
    EXPECT_EQ(nearestConsoleColour(0x7F7F7F), 8);
}
