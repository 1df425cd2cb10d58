// The game-over report.
#pragma once
#include <cstddef>

#include "core/step/game.h"
#include "core/state/player.h"
#include "host/platform.h"

constexpr size_t ReportBufferSize = 256;
extern const char16_t ReportCaption[];

// The report's pieces, for other views of the same values (the terminal's
// side panel): the clock as "mm:ss:hh", the grade as its two characters
// (" 9" to "Gm"), the six medals' names and values in the report's order, and
// a medal value's name ("None" to "Gold"). All ASCII, terminated.
constexpr int ReportMedalCount = 6;
extern const char* const ReportMedalNames[ReportMedalCount];
constexpr size_t ReportClockSize = 14;  // "1193046:28:25" (the most frames a count holds) and its end
void formatReportClock(const GameClock& clock, char (&text)[ReportClockSize]);
// The same for a play time counted in frames (a kept game's record).
void formatReportClock(uint32_t frames, char (&text)[ReportClockSize]);
void formatReportGrade(uint16_t grade, char (&text)[3]);
void reportMedals(const PlayerState& player, uint8_t (&medals)[ReportMedalCount]);
void formatMedalName(uint8_t medal, char (&text)[7]);

// Player 0's values as a panel shows them beside the picture (all but `status`).
void summarizePlayer(const PlayerState& player, GameSummary& summary);

// The report text as a backend without a box keeps it for its caller.
struct KeptReport {
    char16_t text[ReportBufferSize];
    size_t length;
    bool shown;
    // Copies a terminated text, cut to the buffer.
    void keep(const char16_t* report);
};

// Formats the report text into `buffer` (terminated); returns its length.
size_t formatReport(const PlayerState& player, char16_t* buffer);
// The game got past its intro: its report is worth keeping for the shell.
bool hasReportWorthShowing(const Game& game);
// Shows the report (under `caption`); true when the player closed it asking for another game.
bool showReport(Platform& platform, const PlayerState& player, const char16_t* caption = ReportCaption);
