/*
 * Places the picture and side panel in a terminal of a given size and builds the compact picture,
 * folding each pair of picture rows into one terminal row. layoutFor picks the mode and positions;
 * cellColour reduces a picture cell to one console colour, with blendColour for shades;
 * compactCell joins two such colours into a half-block cell, and compactPicture does that over all
 * 24 rows. Every function depends only on its arguments and the palette table.
 */
#include "host/terminal/display_layout.h"

#include <algorithm>

namespace {

constexpr char16_t UpperHalf = u'\u2580';
constexpr char16_t LowerHalf = u'\u2584';
constexpr char16_t FullBlock = u'\u2588';

// The classic console's sixteen colours, in console order (bit 1 blue, 2 green, 4 red, 8 bright).
constexpr uint32_t ConsoleRgb[16] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
    0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

int channel(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

bool isShade(char16_t ch) { return ch >= u'\u2591' && ch <= u'\u2593'; }
bool isSingleLine(char16_t ch) { return ch >= u'\u2500' && ch <= u'\u254B'; }
bool isDoubleLine(char16_t ch) { return ch >= u'\u2550' && ch <= u'\u256C'; }
bool isBright(int colour) { return (colour & 8) != 0; }

// Never negative: space 100 and size 80 give 10; a size larger than the space gives 0.
int centred(int space, int size) { return std::max(0, (space - size) / 2); }

}  // namespace

DisplayLayout layoutFor(int cols, int rows, DisplayChoice choice, bool panelWanted, bool secondWellFree) {
    // Starts as no mode with the full picture size and the status on the terminal's last row.
    DisplayLayout layout{DisplayMode::None, 0, 0, ScreenCols, ScreenRows, false, 0, 0, false, rows - 1};
    const bool fullFits = cols >= ScreenCols && rows >= ScreenRows;
    const bool compactFits = cols >= ScreenCols && rows >= CompactRows;
    // A choice of Auto tries full first, then compact; 100 x 30 with Auto is compact, since 30
    // rows are fewer than 50.
    if (choice != DisplayChoice::Compact && fullFits) layout.mode = DisplayMode::Full;
    else if (choice != DisplayChoice::Full && compactFits) layout.mode = DisplayMode::Compact;
    if (layout.mode == DisplayMode::None) return layout;
    if (layout.mode == DisplayMode::Compact) layout.height = CompactRows;
    // 100 columns leave 20 spare, enough: width min(18, 24) = 18, total 100, originX 0, panelX 82.
    layout.panel = panelWanted && cols - ScreenCols >= PanelMinCols;
    if (layout.panel) {
        // As wide as there is room for, up to what the longest line needs.
        layout.panelWidth = std::min(cols - ScreenCols - PanelGap, 24);
        const int total = ScreenCols + PanelGap + layout.panelWidth;
        layout.originX = centred(cols, total);
        layout.panelX = layout.originX + ScreenCols + PanelGap;
    } else {
        layout.originX = centred(cols, ScreenCols);
    }
    // 30 rows with compact height 24 give originY 3.
    layout.originY = centred(rows, layout.height);
    // Only when no panel fits beside a compact picture; the text then starts CompactPanelText
    // columns into the picture.
    if (!layout.panel && panelWanted && secondWellFree && layout.mode == DisplayMode::Compact) {
        layout.panel = layout.panelInPicture = true;
        layout.panelX = layout.originX + CompactPanelText;
        layout.panelWidth = CompactPanelWidth;
    }
    return layout;
}

const char* displayNeeds(DisplayChoice choice) {
    switch (choice) {
    case DisplayChoice::Full: return "80 x 50";
    case DisplayChoice::Compact: return "80 x 24 (compact)";
    case DisplayChoice::Auto: break;
    }
    return "80 x 50 (full) or 80 x 24 (compact)";
}

uint32_t consoleRgb(int colour) { return ConsoleRgb[colour & 15]; }

// The two given colours are tried first and only a strictly smaller distance replaces the best, so
// ties go to the foreground, then the background. Cyan 0x008080 on black: doubled mean (0, 128,
// 128); cyan and black are both at distance 32768, so cyan stays.
uint8_t blendColour(int foreground, int background) {
    const uint32_t a = ConsoleRgb[foreground & 15], b = ConsoleRgb[background & 15];
    int best = foreground & 15;
    long bestDistance = -1;
    // Twice the mean, to stay in integers.
    const int mean[3] = {channel(a, 16) + channel(b, 16), channel(a, 8) + channel(b, 8), channel(a, 0) + channel(b, 0)};
    const int order[2] = {foreground & 15, background & 15};
    auto consider = [&](int colour) {
        long distance = 0;
        for (int k = 0; k < 3; ++k) {
            // Channels are doubled to match the doubled mean.
            const long d = 2L * channel(ConsoleRgb[colour], 16 - 8 * k) - mean[k];
            distance += d * d;
        }
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = colour;
        }
    };
    for (int colour : order) consider(colour);
    for (int colour = 0; colour < 16; ++colour) consider(colour);
    return static_cast<uint8_t>(best);
}

bool isTextChar(char16_t ch) { return ch > u' ' && ch < 0x7F; }

uint8_t cellColour(const Cell& cell) {
    const int foreground = cell.attr & 15, background = (cell.attr >> 4) & 15;
    const char16_t ch = cell.ch;
    // A character of 0 is treated like a space.
    if (ch == u' ' || ch == 0 || isSingleLine(ch)) return static_cast<uint8_t>(background);
    if (isShade(ch)) return blendColour(foreground, background);
    if (isDoubleLine(ch) || ch == FullBlock) return static_cast<uint8_t>(foreground);
    return static_cast<uint8_t>(foreground);  // letters (when not kept) and sparks
}

Cell compactCell(const Cell& upper, const Cell& lower) {
    if (isTextChar(upper.ch)) return upper;
    if (isTextChar(lower.ch)) return lower;
    const int top = cellColour(upper), bottom = cellColour(lower);
    // Both halves the same: a space whose foreground and background nibbles are both that colour,
    // 4 giving 0x44.
    if (top == bottom) return Cell{u' ', static_cast<uint16_t>(bottom * 17)};
    // Low nibble foreground, high nibble background: top 1 over bottom 9 gives the lower half
    // block with 0x19.
    if (isBright(bottom) && !isBright(top)) return Cell{LowerHalf, static_cast<uint16_t>(bottom | top << 4)};
    return Cell{UpperHalf, static_cast<uint16_t>(top | bottom << 4)};
}

void compactPicture(const Cell* picture, Cell* out) {
    for (int row = 0; row < CompactRows; ++row) {
        // Terminal row r reads picture rows 1+2r and 2+2r, so row 23 reads rows 47 and 48.
        const Cell* upper = picture + (CompactFirstRow + 2 * row) * ScreenCols;
        const Cell* lower = upper + ScreenCols;
        for (int col = 0; col < ScreenCols; ++col) out[row * ScreenCols + col] = compactCell(upper[col], lower[col]);
    }
}
