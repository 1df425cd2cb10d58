// The side panel's text: the game's values as lines beside the picture.
// Called by the terminal's screen on every present when there is room for the
// panel; pure, tested on its own.
//
// - It reads the summary a present is given (player 0's values); they are
//   formatted as the game-over report formats them (host/report.h), so the
//   panel and the report always agree.
// - Fixed buffers only: formatting a frame's panel allocates nothing.
// - The panel is built as lines, each with a priority and two forms: the
//   wide one and a narrow one with shorter labels and the same numbers. A
//   line joined to the next (section times) shares a row with it where the
//   width allows. fitPanel then fits them to the width and rows there are:
//   narrow forms where the wide do not fit, then the least important lines
//   dropped (the lowest priority, the lowest on the panel first). A number
//   is never cut: a line that fits in neither form is dropped whole. Other
//   parts add lines with addPanelLine between buildPanelLines and fitPanel.
// - Lines, top to bottom: Paused (and how to resume); Level (with the level
//   the section stops at), Score, Time, Grade; on the ending, that the game
//   is complete and how to leave; a watched replay's status (playing or
//   paused, the speed, the frame and the total); the times of the sections
//   done; the medals earned; the input source; an extra line a caller may
//   fill (cut to fit: it is the caller's free text); the help key.
#pragma once
#include <cstdint>

#include "host/platform.h"

constexpr int PanelRows = 24;
constexpr int PanelCols = 24;
constexpr int PanelExtraSize = PanelCols + 1;
constexpr int PanelMaxLines = 48;

// Console attributes of the panel's lines.
constexpr uint16_t PanelTextAttr = 0x07;
constexpr uint16_t PanelNoteAttr = 0x0E;  // the ending's words, Paused

// Which lines go first when the rows run out: the highest number first.
enum PanelPriority : uint8_t {
    PanelMust = 0,  // the values a player looks for: level, score, time, grade, paused, the viewer's status
    PanelHigh = 1,  // the input source, the ending's words
    PanelMid = 2,   // section times, medals
    PanelLow = 3,   // headings, the help key, blank separators
};

struct PanelFacts {
    const char* inputSource;  // "kitty", "guess", ...; null: not shown
    const char* extraLine;    // null or empty: not shown
    bool helpKey = false;      // say "F1 keys" where there is room
};

struct PanelLine {
    char wide[PanelCols + 1];
    char narrow[PanelCols + 1];  // empty: the same as wide
    uint16_t attr;
    uint8_t priority;
    bool joinNext;  // shares a row with the next line where both fit
    bool cut;       // free text: cut to the width rather than dropped
};

struct PanelLines {
    PanelLine lines[PanelMaxLines];
    int count;
};

struct PanelText {
    char lines[PanelRows][PanelCols + 1];
    uint16_t attrs[PanelRows];
    int count;
};

// The level at which the player's current section stops (100, 200, ... 999).
uint16_t sectionStopLevel(uint16_t level);

// Adds a line (ignored once PanelMaxLines are there); `narrow` null: none.
void addPanelLine(PanelLines& lines, PanelPriority priority, uint16_t attr, const char* wide, const char* narrow,
                  bool joinNext = false, bool cut = false);
void buildPanelLines(const GameSummary& game, const PanelFacts& facts, PanelLines& out);
// Fits the lines to `width` columns (at most PanelCols) and `rows` rows (at most PanelRows).
void fitPanel(const PanelLines& lines, int width, int rows, PanelText& out);
// buildPanelLines then fitPanel.
void formatPanel(const GameSummary& game, const PanelFacts& facts, int width, int rows, PanelText& out);
inline void formatPanel(const GameSummary& game, const PanelFacts& facts, PanelText& out) {
    formatPanel(game, facts, PanelCols, PanelRows, out);
}
