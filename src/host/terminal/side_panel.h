// The side panel's text: the game's values as lines beside the picture.
// Called by the terminal's screen on every present when there is room for the
// panel; pure, tested on its own.
//
// - It reads the summary a present is given (player 0's values); they are
//   formatted as the game-over report formats them (host/report.h), so the
//   panel and the report always agree.
// - Fixed buffers only: formatting a frame's panel allocates nothing.
// - Lines, top to bottom: Level (with the level the section stops at),
//   Score, Time, Grade; on the ending, that the game is complete and how to
//   leave; the times of the sections done; the medals earned; the input
//   source; an extra line a caller may fill (a replay viewer's position).
// - The panel is as tall as the compact picture, so it fits wherever the
//   picture does.
#pragma once
#include <cstdint>

#include "host/platform.h"

constexpr int PanelRows = 24;
constexpr int PanelCols = 24;
constexpr int PanelExtraSize = PanelCols + 1;

// Console attributes of the panel's lines.
constexpr uint16_t PanelTextAttr = 0x07;
constexpr uint16_t PanelNoteAttr = 0x0E;  // the ending's words

struct PanelFacts {
    const char* inputSource;  // "kitty", "guess", ...; null: not shown
    const char* extraLine;    // null or empty: not shown
};

struct PanelText {
    char lines[PanelRows][PanelCols + 1];
    uint16_t attrs[PanelRows];
    int count;
};

// The level at which the player's current section stops (100, 200, ... 999).
uint16_t sectionStopLevel(uint16_t level);
void formatPanel(const GameSummary& game, const PanelFacts& facts, PanelText& out);
