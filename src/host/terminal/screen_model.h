// What the terminal shows, worked out without a terminal: colours for a console
// attribute, the cells that changed since the last present, and the report's
// layout. Used by the terminal's screen; tested on its own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/render/cells.h"

struct Game;

// How many colours the terminal offers. Sixteen: the console's own palette.
// Eight: a bright foreground is shown bold (which such terminals show bright),
// a bright background plain; a bright foreground over its own dim colour
// keeps its colour and is bold where that is black or white (dark grey on
// black stays bold black, never white); other such cells fall back to white
// or black so the character stays visible.
enum class ColourDepth : uint8_t { None, Eight, Sixteen };

ColourDepth colourDepthFor(bool hasColours, int colours, int pairs);

// How one cell is drawn: a colour pair (0: the terminal's default), bold, and
// whether its character would be invisible (foreground = background).
struct CellStyle {
    int16_t pair;
    bool bold;
    bool blank;
    bool solid;  // drawn as a full block in the foreground (see cellStyleFor)
    char16_t glyph = 0;  // drawn with this character in place of the cell's own; 0: its own
};

CellStyle cellStyle(uint16_t attr, ColourDepth depth);
// The style of one cell, its character known: with eight colours a blank cell
// on a bright background (a falling piece before its lock delay runs low, the
// lock flash) becomes a bold full block in that colour, so it stays brighter
// than the same cell dim.
CellStyle cellStyleFor(const Cell& cell, ColourDepth depth);
// With eight colours a half block (the compact picture) cannot always show
// its two colours: the background is never bright, and a colour over its own
// dim colour has no pair. Of the upper or lower half block, a space and a
// full block, drawn in the cell's own colours, their dim or bright forms,
// black or white, the one whose two halves come closest (in RGB) to the
// sixteen-colour picture is drawn, so a bright piece over its dim colour stays
// that colour, never white.
//
// The console colours (0-15) an eight-colour terminal shows in the upper and
// lower halves of a cell drawn with `style` (its character `ch` when the style
// keeps it).
void eightColourHalves(const CellStyle& style, char16_t ch, int& upper, int& lower);
// Whether a character shows nothing but its background.
bool showsBlank(char16_t ch);
// The pairs cellStyle uses are 1 to colourPairCount; pairColours gives the
// terminal colour numbers (0-7 black, red, green, yellow, blue, magenta,
// cyan, white; +8 bright) of one. Eight colours: every pair of different
// colours, then black on black and white on white.
int colourPairCount(ColourDepth depth);
void pairColours(ColourDepth depth, int pair, int& foreground, int& background);

// The colours the picture's sixteen console colours are drawn in: the
// terminal's own, the classic console's, or one whose piece colours people
// with the common colour-vision deficiencies tell apart (the Okabe-Ito hues
// set apart in lightness as well).
enum class Palette : uint8_t { Terminal, Console, Distinct };

// The RGB value (0xRRGGBB) of console colour 0-15 in a palette other than
// the terminal's own.
uint32_t paletteRgb(Palette palette, int colour);
// CIE lightness L* (0 black to 100 white) of an RGB value.
double lightness(uint32_t rgb);
// The console colour (0-15) nearest to an RGB value.
int nearestConsoleColour(uint32_t rgb);

// The terminal colour (0-15) of console colour 0-15, and back.
int terminalColour(int consoleColour);
// The index in a 256-colour terminal's fixed cube and grey ramp (16-255)
// nearest to an RGB value (0xRRGGBB).
int nearestFixedColour(uint32_t rgb);

// Copies `next` into `shown` and returns the indexes of the cells that
// differ (all of them when `all`), in order, into `changed`.
void changedCells(Cell* shown, const Cell* next, int count, bool all, std::vector<int>& changed);

// The report's lines with the text after each line's tabs lined up in one
// column, two spaces past the longest label.
std::vector<std::u16string> layoutReport(const char16_t* text);
std::string toUtf8(const std::u16string& text);
// The report as the shell gets it: the caption, then the laid-out lines.
std::string shellReport(const char16_t* caption, const char16_t* text);
// What the shell gets after a game: the report of every game that got past
// its intro, however it ended (top-out, the ending, Escape, a request to
// end); empty for one left during its intro.
std::string shellReportAfterGame(const Game& game);
