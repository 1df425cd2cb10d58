#include "host/terminal/side_panel.h"

#include <cstdarg>
#include <algorithm>
#include <cstdio>

#include "core/data/timing.h"
#include "core/state/clock.h"
#include "host/report.h"

namespace {

struct PanelWriter {
    PanelText& out;

    void line(uint16_t attr, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void blank() { line(PanelTextAttr, "%s", ""); }
};

void PanelWriter::line(uint16_t attr, const char* format, ...) {
    if (out.count >= PanelRows) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(out.lines[out.count], PanelCols + 1, format, args);
    va_end(args);
    out.attrs[out.count++] = attr;
}

// The section times done so far, two to a line.
void writeSections(const GameSummary& player, PanelWriter& w) {
    char clock[2][ReportClockSize];
    int done = 0;
    for (int k = 0; k < 10; ++k) done += player.level >= sectionBoundary[k];
    if (done == 0) return;
    w.line(PanelTextAttr, "Sections");
    for (int k = 0; k < done; k += 2) {
        formatReportClock(player.sectionTimes[k], clock[0]);
        if (k + 1 < done) {
            formatReportClock(player.sectionTimes[k + 1], clock[1]);
            w.line(PanelTextAttr, "%2d %s %2d %s", k + 1, clock[0], k + 2, clock[1]);
        } else {
            w.line(PanelTextAttr, "%2d %s", k + 1, clock[0]);
        }
    }
    w.blank();
}

void writeMedals(const GameSummary& player, PanelWriter& w) {
    const uint8_t* medals = player.medals;
    char name[7];
    bool any = false;
    for (int i = 0; i < ReportMedalCount; ++i) {
        if (medals[i] == 0) continue;
        if (!any) w.line(PanelTextAttr, "Medals");
        any = true;
        formatMedalName(medals[i], name);
        w.line(PanelTextAttr, " %-12s%s", ReportMedalNames[i], name);
    }
    if (any) w.blank();
}

// The keys held in the frame a viewer shows.
void writeHeldKeys(const GameSummary& game, PanelWriter& w) {
    if (game.keys[0] != 0) w.line(PanelTextAttr, "%s", game.keys);
}

// "-0:01:20" faster, "+0:00:45" slower than the best: the clock's format
// with the minutes unpadded.
void formatSplit(int64_t frames, char (&text)[12]) {
    const char sign = frames < 0 ? '-' : '+';
    char clock[ReportClockSize];
    formatReportClock(static_cast<uint32_t>(frames < 0 ? -frames : frames), clock);
    const char* shown = clock[0] == '0' ? clock + 1 : clock;
    std::snprintf(text, sizeof text, "%c%.10s", sign, shown);
}

// Each finished section's difference from the same section of the personal
// best, two to a line; then where the best game stood at this frame.
void writeSplits(const GameSummary& game, PanelWriter& w) {
    if (game.bestSectionCount == 0 && !game.paced) return;
    int done = 0;
    for (int k = 0; k < 10; ++k) done += game.level >= sectionBoundary[k];
    done = std::min<int>(done, game.bestSectionCount);
    char split[2][12];
    if (done > 0) w.line(PanelTextAttr, "Splits vs best");
    for (int k = 0; k < done; k += 2) {
        for (int j = 0; j < 2 && k + j < done; ++j)
            formatSplit(int64_t{clockFrames(game.sectionTimes[k + j])} - game.bestSections[k + j], split[j]);
        if (k + 1 < done) w.line(PanelTextAttr, "%2d %-9s%2d %s", k + 1, split[0], k + 2, split[1]);
        else w.line(PanelTextAttr, "%2d %s", k + 1, split[0]);
    }
    if (game.paced) {
        char clock[ReportClockSize];
        formatReportClock(game.paceClock, clock);
        w.line(PanelTextAttr, "Best   %u %s", unsigned{game.paceLevel}, clock);
    }
    w.blank();
}

// The ghost raced (--ghost): its name and level, on a line of its own.
void writeGhost(const GameSummary& game, PanelWriter& w) {
    if (game.ghost[0] == 0) return;
    w.line(PanelTextAttr, "%s", game.ghost);
    w.blank();
}

}  // namespace

uint16_t sectionStopLevel(uint16_t level) {
    for (uint16_t boundary : sectionBoundary)
        if (level < boundary) return boundary;
    return sectionBoundary[9];
}

void formatPanel(const GameSummary& player, const PanelFacts& facts, PanelText& out) {
    out.count = 0;
    PanelWriter w{out};
    char clock[ReportClockSize], grade[3];
    formatReportClock(player.clock, clock);
    formatReportGrade(player.grade, grade);
    w.line(PanelTextAttr, "Level  %u / %u", unsigned{player.level}, unsigned{sectionStopLevel(player.level)});
    w.line(PanelTextAttr, "Score  %d", static_cast<int32_t>(player.score));  // as the report prints it
    w.line(PanelTextAttr, "Time   %s", clock);
    w.line(PanelTextAttr, "Grade  %s", grade);
    w.blank();
    if (player.ending) {
        w.line(PanelNoteAttr, "Game complete!");
        w.line(PanelNoteAttr, "Escape leaves.");
    }
    writeGhost(player, w);
    writeSplits(player, w);
    writeSections(player, w);
    writeMedals(player, w);
    if (facts.inputSource != nullptr) w.line(PanelTextAttr, "Input  %s", facts.inputSource);
    if (facts.extraLine != nullptr && facts.extraLine[0] != 0) w.line(PanelTextAttr, "%s", facts.extraLine);
    writeHeldKeys(player, w);
}
