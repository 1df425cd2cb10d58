// The terminal backend's screen: ncurses fed cell by cell. Driven by
// TerminalPlatform; it reads no keys and waits for nothing.
//
// Design decisions:
// - One doupdate per picture: only the cells that changed since the last
//   one are fed (screen_model.h), the full picture or the compact one
//   (display_layout.h), centred, and the side panel (side_panel.h) where
//   there is room.
// - What the screen shows of the other parts comes in as values with each
//   drawing: the key source's name for the panel, its line for the size
//   notice (KeysLabel), the report's lines for the box.
// - A terminal too small for every mode shows the size notice over the
//   picture; the platform decides how long it waits there.
// - `shownValid` false means the next picture is fed whole: after a resize,
//   a stop, the size notice or the report box.
#pragma once
#include <string>
#include <vector>

#include "host/platform.h"
#include "host/terminal/display_layout.h"
#include "host/terminal/screen_model.h"
#include "host/terminal/side_panel.h"
#include "host/terminal/terminal_output.h"
#include "host/terminal/terminal_size.h"

struct screen;  // ncurses' SCREEN

// How the picture is shown: set by runTerminal from the command line.
struct DisplayOptions {
    DisplayChoice display = DisplayChoice::Auto;
    bool panel = true;
    Palette palette = Palette::Terminal;  // --colours
    bool resize = false;  // --resize: ask a smaller terminal for the picture's size
};

// The key source as the screen shows it.
struct KeysLabel {
    const char* name;  // on the panel: "kitty", "guess", ...
    const char* meaning;  // on the size notice, after the name: what it means
};

// What the help shows: the keys in force, one line each.
using HelpLines = std::vector<std::u16string>;

struct TerminalScreen {
    static constexpr int PictureCells = ScreenCols * ScreenRows;

    DisplayOptions options{};  // set before openScreen
    screen* curses = nullptr;  // null while the terminal is not taken
    SizePoll sizePoll{};
    ColourDepth depth = ColourDepth::None;
    std::string colourNote;  // what --colours could not have here, said once after the game
    int cols = 0;
    int rows = 0;
    DisplayLayout layout{};

    Cell picture[PictureCells] = {};  // the last picture presented
    Cell shown[PictureCells] = {};    // what ncurses was last fed
    Cell compact[CompactCells] = {};  // the compact picture of `picture`
    Cell compactShown[CompactCells] = {};
    GameSummary summary{};  // what the last present showed beside the picture
    PanelText panelText{};
    Cell panel[PanelRows * PanelCols] = {};
    Cell panelShown[PanelRows * PanelCols] = {};
    std::vector<int> changed;
    HelpLines help;  // set by the platform: the keys with the bindings in force
    char panelLine[PanelExtraSize] = {};
    bool narrow = false;       // the locale is not UTF-8: ASCII and line drawing
    bool paletteChanged = false;  // colours 16-31 set to the palette's
    bool shownValid = false;  // `shown` is what the terminal shows
    bool haveSummary = false;
    bool helpWasShown = false;  // the last update drew the help box
};

// Takes the terminal: the alternate screen in raw mode, colours, no
// typeahead check, an empty screen. Throws when ncurses cannot start.
void openScreen(TerminalScreen& screen, const TerminalOutput& out);
// Gives the screen back whole: the main screen, the cursor, the attributes.
void closeScreen(TerminalScreen& screen);
void hideCursor(TerminalScreen& screen);
// Back from a stop: ncurses' modes again, the next picture drawn whole.
void resumeScreen(TerminalScreen& screen);
// Takes the terminal's size; false when nothing changed (`onlyIfChanged`)
// or it has none.
bool resizeScreen(TerminalScreen& screen, const TerminalOutput& out, bool onlyIfChanged);
// Whether the picture fits in some mode.
bool pictureFits(const TerminalScreen& screen);
// Empties the screen; the next picture is drawn whole.
void clearScreen(TerminalScreen& screen);
// Forgets what the terminal shows and where its cursor is (bytes written
// past ncurses, which a terminal may have read otherwise): the next update
// clears from the home position and draws the picture whole.
void forgetShownScreen(TerminalScreen& screen);

// Keeps a picture and what goes beside it, for updateScreen.
void keepPicture(TerminalScreen& screen, const CellBuffer& cells, const GameSummary& summary);
// Shows the kept picture (the changed cells, or all of them when the screen
// was spoiled), or the size notice where it does not fit.
void updateScreen(TerminalScreen& screen, const KeysLabel& keys);
// What each mode needs, centred; `starting`: before the game's first frame.
void showSizeNotice(TerminalScreen& screen, bool starting, const KeysLabel& keys);
// The game-over report in a box over the kept picture: a caption in the top
// border, the lines, an OK button (and R when another game is offered).
void showReportBox(TerminalScreen& screen, const KeysLabel& keys, const std::u16string& caption,
                   const std::vector<std::u16string>& lines, bool playAgainOffered);
