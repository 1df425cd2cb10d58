#include "host/terminal/screen_model.h"

#include <algorithm>

namespace {

// Console bits: 1 blue, 2 green, 4 red, 8 intensity; terminal colours number
// red 1, green 2, blue 4, bright +8.
int terminalColour(int consoleColour) {
    return ((consoleColour & 1) << 2) | (consoleColour & 2) | ((consoleColour & 4) >> 2) |
           (consoleColour & 8);
}

int colourCount(ColourDepth depth) { return depth == ColourDepth::Sixteen ? 16 : 8; }

// Pairs for every foreground different from the background, numbered from 1.
int pairFor(int foreground, int background, int colours) {
    return 1 + background * (colours - 1) + (foreground < background ? foreground : foreground - 1);
}

}  // namespace

ColourDepth colourDepthFor(bool hasColours, int colours, int pairs) {
    if (!hasColours) return ColourDepth::None;
    if (colours >= 16 && pairs > colourPairCount(ColourDepth::Sixteen)) return ColourDepth::Sixteen;
    if (colours >= 8 && pairs > colourPairCount(ColourDepth::Eight)) return ColourDepth::Eight;
    return ColourDepth::None;
}

CellStyle cellStyle(uint16_t attr, ColourDepth depth) {
    int foreground = terminalColour(attr & 15);
    int background = terminalColour((attr >> 4) & 15);
    CellStyle style{0, false, foreground == background};
    if (depth == ColourDepth::None) {
        style.bold = (foreground & 8) != 0;
        return style;
    }
    if (depth == ColourDepth::Eight) {
        style.bold = (foreground & 8) != 0;
        foreground &= 7;
        background &= 7;
    }
    // Foreground = background has no pair: any other foreground shows the same
    // blank cell (and a bright one over its own dim colour shows as white).
    if (foreground == background) foreground = background == 7 ? 0 : 7;
    style.pair = static_cast<int16_t>(pairFor(foreground, background, colourCount(depth)));
    return style;
}

int colourPairCount(ColourDepth depth) {
    if (depth == ColourDepth::None) return 0;
    int colours = colourCount(depth);
    return colours * (colours - 1);
}

void pairColours(ColourDepth depth, int pair, int& foreground, int& background) {
    int colours = colourCount(depth);
    int index = pair - 1;
    background = index / (colours - 1);
    int rest = index % (colours - 1);
    foreground = rest < background ? rest : rest + 1;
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
