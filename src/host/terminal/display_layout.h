// Where the picture goes in a terminal of a given size, and the compact
// picture: the 80x50 cells at half height. Called by the terminal's screen
// (terminal_screen.h) on every present and resize; pure, tested on its own. The game and its CellBuffer
// never see any of it.
//
// - Full: the 80x50 cells as they are, when the terminal has 80 x 50.
// - Compact: 80 x 24 terminal cells, each showing two picture cells with the
//   upper half block: the upper cell as the foreground, the lower as the
//   background. The picture's top and bottom rows hold only background, so
//   picture rows 1 to 48 are shown: terminal row r shows rows 1+2r and 2+2r.
// - Auto picks full when it fits, else compact; a mode that does not fit
//   shows nothing (the size notice shows and the game waits).
// - The side panel goes right of the picture when there are PanelMinCols
//   spare columns; picture and panel are then centred together.
// - The compact picture is KOVA's own (the full one stays exact): with no
//   room beside it and the second well empty (no ghost drawn there), the
//   second well's room (from CompactPanelRoom on) is given to the panel, so
//   80 x 24 shows the values beside the player's well.
// - A watched replay's status goes in the panel; with no panel, on the
//   terminal's bottom line (statusRow).
//
// How a picture cell becomes one colour in the compact picture (console
// colours 0-15):
// - a space (a block's body, the empty picture) is its background;
// - a single line (the outline of a block) is the block: its background;
// - a double line (the well frame) is an outline: its foreground;
// - a shade (the screen's and the well's background texture) is the blend of
//   foreground and background: the console colour nearest the mean of their
//   RGB values, ties going to the foreground (so cyan dots on black stay
//   dark cyan and dark grey dots on black stay dark grey);
// - a full block and every other symbol (the sparks of the effects) is its
//   foreground.
// Letters and signs (printable ASCII: READY, GO, BRAVO!, the X and * of the
// sparks) stay themselves: their terminal cell shows the character in its own
// colours, the upper one when both halves hold one, so the texts stay
// readable. Where the lower colour is bright and the upper is not, the lower
// half block is used instead with the colours swapped, so that an 8-colour
// terminal (bright only as bold foreground) still shows the bright half.
#pragma once
#include <cstdint>

#include "core/render/cells.h"

enum class DisplayChoice : uint8_t { Auto, Full, Compact };
enum class DisplayMode : uint8_t { None, Full, Compact };

constexpr int CompactRows = 24;
constexpr int CompactCells = ScreenCols * CompactRows;
constexpr int CompactFirstRow = 1;  // the picture row the compact view starts at
constexpr int PanelMinCols = 20;    // spare columns the panel needs
constexpr int PanelGap = 2;         // columns between the picture and the panel
constexpr int CompactPanelRoom = 25;  // the picture column the second well's room starts at
constexpr int CompactPanelText = 28;  // the picture column of the panel's text there
constexpr int CompactPanelWidth = 24;

struct DisplayLayout {
    DisplayMode mode;
    int originX;  // top-left of the picture in the terminal
    int originY;
    int width;  // terminal cells the picture takes
    int height;
    bool panel;
    int panelX;  // left column of the panel's text
    int panelWidth;
    bool panelInPicture;  // compact: the panel in the second well's room
    int statusRow;  // with no panel: the terminal row of a watched replay's status
};

// `secondWellFree`: nothing is drawn in the second well (no ghost), so the
// compact picture may give its room to the panel.
DisplayLayout layoutFor(int cols, int rows, DisplayChoice choice, bool panelWanted, bool secondWellFree = true);
// What a size notice says each mode needs, for one line of text.
const char* displayNeeds(DisplayChoice choice);

// The console RGB value (0xRRGGBB) of console colour 0-15.
uint32_t consoleRgb(int colour);
// The one colour a picture cell shows as, by the rule above.
uint8_t cellColour(const Cell& cell);
// The console colour nearest the mean of two, ties to `foreground`.
uint8_t blendColour(int foreground, int background);
// A cell that keeps its character in the compact view.
bool isTextChar(char16_t ch);
// One terminal cell of the compact picture from the picture cells above and below.
Cell compactCell(const Cell& upper, const Cell& lower);
// The whole compact picture (CompactCells) from the 80x50 picture.
void compactPicture(const Cell* picture, Cell* out);
