#include "host/terminal/screen_model.h"

#include <algorithm>

#include "core/step/game.h"
#include "host/report.h"

namespace {

constexpr int EightPairs = 8 * 7 + 2;  // different colours, then black and white on themselves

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
    CellStyle style = cellStyle(cell.attr, depth);
    const int background = terminalColour((cell.attr >> 4) & 15);
    if (depth != ColourDepth::Eight || (background & 8) == 0 || !(style.blank || showsBlank(cell.ch))) return style;
    // The block covers the cell: its own background hardly matters, black
    // unless it is black itself (a pair of its own).
    const int colour = background & 7;
    return CellStyle{pairOf(colour, colour == 0 || colour == 7 ? colour : 0, depth), true, false, true};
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
