#include "host/terminal/screen_model.h"

#include <algorithm>
#include <cmath>

#include "core/step/game.h"
#include "host/terminal/display_layout.h"
#include "host/report.h"

namespace {

constexpr int EightPairs = 8 * 7 + 2;  // different colours, then black and white on themselves
constexpr char16_t UpperHalf = u'\u2580';
constexpr char16_t LowerHalf = u'\u2584';
constexpr char16_t FullBlock = u'\u2588';

long rgbDistance(int a, int b) {
    const uint32_t x = consoleRgb(a), y = consoleRgb(b);
    long sum = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const long d = static_cast<long>((x >> shift) & 255) - static_cast<long>((y >> shift) & 255);
        sum += d * d;
    }
    return sum;
}

// A half-block cell in eight colours: `top` and `bottom` are the console
// colours the sixteen-colour picture shows. A foreground is any of the
// sixteen (bright as bold), a background one of the eight dim ones, and a
// foreground over its own dim colour only dark grey on black or bright white
// on grey (the pairs of their own).
struct EightChoice {
    char16_t glyph;  // UpperHalf, LowerHalf, a space or FullBlock
    int foreground, background;  // console colours
};

EightChoice bestEightChoice(int top, int bottom) {
    const int foregrounds[] = {top, bottom, top ^ 8, bottom ^ 8, 0, 7, 8, 15};
    const int backgrounds[] = {top & 7, bottom & 7, 0, 7};
    EightChoice best{UpperHalf, top, bottom & 7};
    long bestCost = -1;
    auto consider = [&](char16_t glyph, int fg, int bg) {
        const bool bold = (fg & 8) != 0;
        if ((fg & 7) == bg && !(bold && (bg == 0 || bg == 7)) && glyph != u' ') return;
        int upper = fg, lower = bg;
        if (glyph == LowerHalf) std::swap(upper, lower);
        if (glyph == u' ') upper = lower = bg;
        if (glyph == FullBlock) upper = lower = fg;
        const long cost = rgbDistance(upper, top) + rgbDistance(lower, bottom);
        if (bestCost < 0 || cost < bestCost) {
            bestCost = cost;
            best = EightChoice{glyph, fg, bg};
        }
    };
    for (char16_t glyph : {UpperHalf, LowerHalf, FullBlock, u' '})  // on a tie, the brighter block
        for (int fg : foregrounds)
            for (int bg : backgrounds) consider(glyph, fg, bg);
    return best;
}

// The choice for every pair of colours, worked out once.
const EightChoice& eightChoice(int top, int bottom) {
    static const auto table = [] {
        struct Table {
            EightChoice choices[16][16];
        } t{};
        for (int a = 0; a < 16; ++a)
            for (int b = 0; b < 16; ++b) t.choices[a][b] = bestEightChoice(a, b);
        return t;
    }();
    return table.choices[top & 15][bottom & 15];
}

int colourCount(ColourDepth depth) { return depth == ColourDepth::Sixteen ? 16 : 8; }

// Pairs for every foreground different from the background, numbered from 1.
int pairFor(int foreground, int background, int colours) {
    return 1 + background * (colours - 1) + (foreground < background ? foreground : foreground - 1);
}

int16_t pairOf(int foreground, int background, ColourDepth depth) {
    if (foreground == background) return static_cast<int16_t>(foreground == 0 ? EightPairs - 1 : EightPairs);
    return static_cast<int16_t>(pairFor(foreground, background, colourCount(depth)));
}

}  // namespace

uint32_t paletteRgb(Palette palette, int colour) {
    // Blue, vermillion, bluish green, reddish purple, sky blue and yellow, about
    // 11 apart in lightness, dim then bright (a third of the way to white).
    constexpr uint32_t Distinct[16] = {
        0x000000, 0x005483, 0x00996F, 0x87C9EF, 0xB04E00, 0xD48EB5, 0xF0E442, 0xC0C0C0,
        0x808080, 0x598FAE, 0x59BCA1, 0xB1DBF4, 0xCB8B59, 0xE3B5CE, 0xF5ED84, 0xFFFFFF,
    };
    return palette == Palette::Distinct ? Distinct[colour & 15] : consoleRgb(colour);
}

double lightness(uint32_t rgb) {
    auto linear = [rgb](int shift) {
        const double c = ((rgb >> shift) & 255) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double y = 0.2126 * linear(16) + 0.7152 * linear(8) + 0.0722 * linear(0);
    const double f = y > 216.0 / 24389.0 ? std::cbrt(y) : (24389.0 / 27.0 * y + 16.0) / 116.0;
    return 116.0 * f - 16.0;
}

int nearestConsoleColour(uint32_t rgb) {
    int best = 0;
    long bestDistance = -1;
    for (int colour = 0; colour < 16; ++colour) {
        long distance = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const long d = static_cast<long>((consoleRgb(colour) >> shift) & 255) - static_cast<long>((rgb >> shift) & 255);
            distance += d * d;
        }
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = colour;
        }
    }
    return best;
}

// Console bits: 1 blue, 2 green, 4 red, 8 intensity; terminal colours number
// red 1, green 2, blue 4, bright +8. Swapping red and blue goes both ways.
int terminalColour(int consoleColour) {
    return ((consoleColour & 1) << 2) | (consoleColour & 2) | ((consoleColour & 4) >> 2) | (consoleColour & 8);
}

ColourDepth colourDepthFor(bool hasColours, int colours, int pairs) {
    if (!hasColours) return ColourDepth::None;
    if (colours >= 16 && pairs > colourPairCount(ColourDepth::Sixteen)) return ColourDepth::Sixteen;
    if (colours >= 8 && pairs > colourPairCount(ColourDepth::Eight)) return ColourDepth::Eight;
    return ColourDepth::None;
}

CellStyle cellStyle(uint16_t attr, ColourDepth depth) {
    int foreground = terminalColour(attr & 15);
    int background = terminalColour((attr >> 4) & 15);
    CellStyle style{0, false, foreground == background, false};
    if (depth == ColourDepth::None) {
        style.bold = (foreground & 8) != 0;
        return style;
    }
    if (depth == ColourDepth::Eight) {
        style.bold = (foreground & 8) != 0;
        foreground &= 7;
        background &= 7;
        // Bold black (dark grey) on black and bold white on grey have pairs of
        // their own; other colours over themselves would vanish.
        const bool ownPair = foreground == background && (foreground == 0 || foreground == 7) && style.bold;
        if (foreground == background && !ownPair) foreground = background == 7 ? 0 : 7;
        style.pair = pairOf(foreground, background, depth);
        return style;
    }
    // Foreground = background has no pair: any other foreground shows the same
    // blank cell.
    if (foreground == background) foreground = background == 7 ? 0 : 7;
    style.pair = static_cast<int16_t>(pairFor(foreground, background, colourCount(depth)));
    return style;
}

bool showsBlank(char16_t ch) { return ch == u' ' || ch < 0x20 || (ch >= 0x7F && ch < 0xA0); }

CellStyle cellStyleFor(const Cell& cell, ColourDepth depth) {
    if (depth == ColourDepth::Eight && (cell.ch == UpperHalf || cell.ch == LowerHalf)) {
        const int fg = cell.attr & 15, bg = (cell.attr >> 4) & 15;
        const EightChoice& choice = cell.ch == UpperHalf ? eightChoice(fg, bg) : eightChoice(bg, fg);
        // A space shows its background whatever the foreground: one that has a pair.
        const int foreground = choice.glyph == u' ' ? (choice.background == 7 ? 0 : 7) : choice.foreground;
        CellStyle style = cellStyle(static_cast<uint16_t>(foreground | choice.background << 4), depth);
        style.glyph = choice.glyph;
        style.blank = choice.glyph == u' ';
        return style;
    }
    CellStyle style = cellStyle(cell.attr, depth);
    const int background = terminalColour((cell.attr >> 4) & 15);
    if (depth != ColourDepth::Eight || (background & 8) == 0 || !(style.blank || showsBlank(cell.ch))) return style;
    // The block covers the cell: its own background hardly matters, black
    // unless it is black itself (a pair of its own).
    const int colour = background & 7;
    return CellStyle{pairOf(colour, colour == 0 || colour == 7 ? colour : 0, depth), true, false, true};
}

void eightColourHalves(const CellStyle& style, char16_t ch, int& upper, int& lower) {
    int foreground = 0, background = 0;
    pairColours(ColourDepth::Eight, style.pair, foreground, background);
    // Back to console colours; bold shows the foreground bright.
    foreground = terminalColour(foreground) | (style.bold ? 8 : 0);
    background = terminalColour(background);
    const char16_t glyph = style.solid ? FullBlock : style.glyph != 0 ? style.glyph : ch;
    upper = lower = background;
    if (style.blank || glyph == u' ') return;
    if (glyph == UpperHalf) upper = foreground;
    else if (glyph == LowerHalf) lower = foreground;
    else upper = lower = foreground;
}

int colourPairCount(ColourDepth depth) {
    if (depth == ColourDepth::None) return 0;
    if (depth == ColourDepth::Eight) return EightPairs;
    return 16 * 15;
}

void pairColours(ColourDepth depth, int pair, int& foreground, int& background) {
    if (depth == ColourDepth::Eight && pair > 8 * 7) {
        foreground = background = pair == EightPairs ? 7 : 0;
        return;
    }
    int colours = colourCount(depth);
    int index = pair - 1;
    background = index / (colours - 1);
    int rest = index % (colours - 1);
    foreground = rest < background ? rest : rest + 1;
}

int nearestFixedColour(uint32_t rgb) {
    // xterm's cube levels and its grey ramp (8, 18, ... 238).
    constexpr int Levels[6] = {0, 95, 135, 175, 215, 255};
    const int want[3] = {static_cast<int>((rgb >> 16) & 255), static_cast<int>((rgb >> 8) & 255),
                         static_cast<int>(rgb & 255)};
    int best = 16;
    long bestDistance = -1;
    for (int index = 16; index < 256; ++index) {
        int have[3];
        if (index < 232) {
            const int cube = index - 16;
            have[0] = Levels[cube / 36];
            have[1] = Levels[cube / 6 % 6];
            have[2] = Levels[cube % 6];
        } else {
            have[0] = have[1] = have[2] = 8 + 10 * (index - 232);
        }
        long distance = 0;
        for (int k = 0; k < 3; ++k) distance += long(have[k] - want[k]) * (have[k] - want[k]);
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = index;
        }
    }
    return best;
}

void changedCells(Cell* shown, const Cell* next, int count, bool all, std::vector<int>& changed) {
    changed.clear();
    for (int i = 0; i < count; ++i) {
        if (!all && shown[i].ch == next[i].ch && shown[i].attr == next[i].attr) continue;
        shown[i] = next[i];
        changed.push_back(i);
    }
}

std::vector<std::u16string> layoutReport(const char16_t* text) {
    struct Line {
        std::u16string label;
        std::u16string value;
        bool tabbed;
    };
    std::vector<Line> lines(1);
    for (const char16_t* p = text; *p != 0; ++p) {
        Line& line = lines.back();
        if (*p == u'\n') lines.push_back({});
        else if (*p == u'\t' && !line.tabbed) line.tabbed = true;
        else if (*p == u'\t' && line.value.empty()) continue;  // a run of tabs is one stop
        else (line.tabbed ? line.value : line.label) += *p == u'\t' ? u' ' : *p;
    }
    size_t column = 0;
    for (const Line& line : lines)
        if (line.tabbed) column = std::max(column, line.label.size() + 2);
    std::vector<std::u16string> out;
    for (const Line& line : lines) {
        std::u16string laid = line.label;
        if (line.tabbed) laid += std::u16string(column - line.label.size(), u' ') + line.value;
        out.push_back(laid);
    }
    return out;
}

std::string toUtf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c >= 0xD800 && c <= 0xDFFF) c = u'?';  // the game's text has no surrogates
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string shellReport(const char16_t* caption, const char16_t* text) {
    std::string out = toUtf8(caption) + "\n";
    for (const std::u16string& line : layoutReport(text)) out += toUtf8(line) + "\n";
    return out;
}

std::string shellReportAfterGame(const Game& game) {
    if (!hasReportWorthShowing(game)) return {};
    char16_t text[ReportBufferSize];
    formatReport(game.players[0], text);
    return shellReport(ReportCaption, text);
}
