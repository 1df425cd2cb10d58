// What the terminal shows, worked out without a terminal: colours for a console
// attribute, the cells that changed since the last present, and the report's
// layout. Used by the terminal platform; tested on its own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/cells.h"

// How many colours the terminal offers. Sixteen: the console's own palette.
// Eight: a bright foreground is shown bold, a bright background plain.
enum class ColourDepth : uint8_t { None, Eight, Sixteen };

ColourDepth colourDepthFor(bool hasColours, int colours, int pairs);

// How one cell is drawn: a colour pair (0: the terminal's default), bold, and
// whether its character would be invisible (foreground = background).
struct CellStyle {
    int16_t pair;
    bool bold;
    bool blank;
};

CellStyle cellStyle(uint16_t attr, ColourDepth depth);
// The pairs cellStyle uses are 1 to colourPairCount; pairColours gives the
// terminal colour numbers (0-7 black, red, green, yellow, blue, magenta,
// cyan, white; +8 bright) of one.
int colourPairCount(ColourDepth depth);
void pairColours(ColourDepth depth, int pair, int& foreground, int& background);

// Copies `next` into `shown` and returns the indexes of the cells that
// differ (all of them when `all`), in order, into `changed`.
void changedCells(Cell* shown, const Cell* next, int count, bool all, std::vector<int>& changed);

// The report's lines with the text after each line's tabs lined up in one
// column, two spaces past the longest label.
std::vector<std::u16string> layoutReport(const char16_t* text);
std::string toUtf8(const std::u16string& text);
