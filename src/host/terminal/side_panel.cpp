/*
 * Builds the side panel's text from a game summary and fits it to the columns and rows there are.
 * buildPanelLines writes each section in a fixed top-to-bottom order through PanelWriter, which
 * formats a wide and a narrow form of each value and stores them with addPanelLine, up to
 * PanelMaxLines. fitPanel then picks a fitting form for each line, pairs lines marked joinNext
 * into shared rows, drops rows from the lowest priority and the bottom up, and copies the rest
 * into PanelText without leading, trailing or doubled blank rows. formatPanel runs the two in that
 * order.
 */
#include "host/terminal/side_panel.h"

#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/data/timing.h"
#include "core/state/clock.h"
#include "host/report.h"

namespace {

// Holds only a reference to the lines being built, so every line it adds lands in the caller's
// PanelLines.
struct PanelWriter {
    PanelLines& out;

    // The wide form, then the narrow one with its own format: both get the same values.
    void line(PanelPriority priority, uint16_t attr, const char* wide, const char* narrow, ...);
    void text(PanelPriority priority, uint16_t attr, const char* text) {
        addPanelLine(out, priority, attr, text, nullptr);
    }
    void blank() { text(PanelLow, PanelTextAttr, ""); }
};

// Both forms read the same arguments, so two va_lists are needed: the first vsnprintf consumes
// `args`, and the copy taken before it feeds the narrow format from the start.
void PanelWriter::line(PanelPriority priority, uint16_t attr, const char* wide, const char* narrow, ...) {
    char wideText[PanelCols + 1], narrowText[PanelCols + 1];
    va_list args;
    va_start(args, narrow);
    va_list again;
    va_copy(again, args);
    // A form longer than the panel can ever be is left empty: never shown cut.
    if (std::vsnprintf(wideText, sizeof wideText, wide, args) > PanelCols) wideText[0] = 0;
    // vsnprintf returns the length it would have written, so a result above PanelCols means the
    // text was cut; for example, a 26-character wide frame count on the 24-column panel leaves the
    // wide form empty, and formFor then falls to a narrow form that fits.
    if (std::vsnprintf(narrowText, sizeof narrowText, narrow, again) > PanelCols) narrowText[0] = 0;
    va_end(again);
    va_end(args);
    addPanelLine(out, priority, attr, wideText, narrowText);
}

// The section times done so far, two to a row where they fit.
void writeSections(const GameSummary& player, PanelWriter& w) {
    char clock[ReportClockSize], text[PanelCols + 1];
    int done = 0;
    // Counts the boundaries already reached; with boundaries at 100 and 200, level 250 gives 2
    // finished sections, and level 99 gives none, so nothing is written.
    for (int k = 0; k < 10; ++k) done += player.level >= sectionBoundary[k];
    if (done == 0) return;
    w.text(PanelLow, PanelTextAttr, "Sections");
    for (int k = 0; k < done; ++k) {
        formatReportClock(player.sectionTimes[k], clock);
        std::snprintf(text, sizeof text, "%2d %s", k + 1, clock);
        // Even entries with a follower are joined to it (1 with 2, 3 with 4); with an odd count
        // the last stands alone. fitPanel shares the row only if both wide forms fit.
        addPanelLine(w.out, PanelMid, PanelTextAttr, text, nullptr, k % 2 == 0 && k + 1 < done);
    }
    w.blank();
}

// A medal's short name: its capitals ("SectionTime": "ST").
void shortMedalName(const char* name, char (&out)[4]) {
    // Keeps at most three capitals so `out` always has room for the terminator; a name with no
    // capitals gives an empty short name.
    int n = 0;
    for (const char* p = name; *p != 0 && n < 3; ++p)
        if (*p >= 'A' && *p <= 'Z') out[n++] = *p;
    out[n] = 0;
}

void writeMedals(const GameSummary& player, PanelWriter& w) {
    char name[7], brief[4];
    bool any = false;
    // The heading goes in before the first earned medal only, and the trailing blank only when one
    // was written, so a player with no medals adds no lines.
    for (int i = 0; i < ReportMedalCount; ++i) {
        if (player.medals[i] == 0) continue;
        if (!any) w.text(PanelLow, PanelTextAttr, "Medals");
        any = true;
        formatMedalName(player.medals[i], name);
        shortMedalName(ReportMedalNames[i], brief);
        char wide[PanelCols + 1], narrow[PanelCols + 1];
        // The wide form pads the full name to 12 columns so the medal values line up; the narrow
        // one pads the capitals to 3.
        std::snprintf(wide, sizeof wide, " %-12s%s", ReportMedalNames[i], name);
        std::snprintf(narrow, sizeof narrow, " %-3s%s", brief, name);
        addPanelLine(w.out, PanelMid, PanelTextAttr, wide, narrow);
    }
    if (any) w.blank();
}

void writeViewer(const GameSummary& player, PanelWriter& w) {
    if (!player.watching) return;
    const bool times = player.speed[0] >= '0' && player.speed[0] <= '9';  // "2x", but "max"
    const char* state = player.viewerPaused ? "Paused" : "Playing";
    w.line(PanelMust, PanelTextAttr, "%s at %s%s", "%s %s%s", state, player.speed, times ? "x" : "");
    // Widened to unsigned long long so the values match %llu whatever the summary fields' types
    // are.
    const auto frame = static_cast<unsigned long long>(player.frame);
    const auto total = static_cast<unsigned long long>(player.totalFrames);
    w.line(PanelMust, PanelTextAttr, "Frame  %llu", "Fr %llu", frame);
    w.line(PanelMust, PanelTextAttr, "   of  %llu", "of %llu", total);
    w.blank();
}

int lengthOf(const char* text) { return static_cast<int>(std::strlen(text)); }

// The form of a line that fits `width`, or null.
const char* formFor(const PanelLine& line, int width) {
    // An empty wide form counts only when the narrow is empty too: a wide form emptied for being
    // too long falls through to the narrow, while a line that is blank in both forms returns ""
    // and becomes a blank row.
    if (lengthOf(line.wide) <= width && (line.wide[0] != 0 || line.narrow[0] == 0)) return line.wide;
    if (line.narrow[0] != 0 && lengthOf(line.narrow) <= width) return line.narrow;
    // Only free text marked `cut` is kept when neither form fits; fitPanel then truncates it at
    // the width. Null tells fitPanel to drop the line.
    return line.cut ? line.wide : nullptr;
}

// The keys held in the frame a viewer shows.
void writeHeldKeys(const GameSummary& game, PanelWriter& w) {
    if (game.keys[0] != 0) w.line(PanelHigh, PanelTextAttr, "%s", "%s", game.keys);
}

// "-0:01:20" faster, "+0:00:45" slower than the best: the clock's format
// with the minutes unpadded.
void formatSplit(int64_t frames, char (&text)[12]) {
    // Zero counts as slower: a split equal to the best is shown with '+'.
    const char sign = frames < 0 ? '-' : '+';
    char clock[ReportClockSize];
    // The clock is given the magnitude only, so the sign comes solely from `sign`.
    formatReportClock(static_cast<uint32_t>(frames < 0 ? -frames : frames), clock);
    const char* shown = clock[0] == '0' ? clock + 1 : clock;
    // %.10s caps the clock at ten characters so the sign, the clock and the terminator fit the
    // 12-byte buffer.
    std::snprintf(text, sizeof text, "%c%.10s", sign, shown);
}

// Each finished section's difference from the same section of the personal
// best, two to a row where they fit; then where the best game stood at this frame.
void writeSplits(const GameSummary& game, PanelWriter& w) {
    // The section stays when either part has something to show: splits need a best with sections,
    // the pace line needs `paced`.
    if (game.bestSectionCount == 0 && !game.paced) return;
    int done = 0;
    for (int k = 0; k < 10; ++k) done += game.level >= sectionBoundary[k];
    // Sections the best never finished have nothing to compare with, so the count stops at
    // bestSectionCount.
    done = std::min<int>(done, game.bestSectionCount);
    if (done > 0) w.text(PanelLow, PanelTextAttr, "Splits vs best");
    for (int k = 0; k < done; ++k) {
        char split[12], text[PanelCols + 1];
        // Frames now minus frames in the best: negative when this run took less time in that
        // section.
        formatSplit(int64_t{clockFrames(game.sectionTimes[k])} - game.bestSections[k], split);
        std::snprintf(text, sizeof text, "%2d %s", k + 1, split);
        addPanelLine(w.out, PanelMid, PanelTextAttr, text, nullptr, k % 2 == 0 && k + 1 < done);
    }
    if (game.paced) {
        char clock[ReportClockSize];
        formatReportClock(game.paceClock, clock);
        w.line(PanelHigh, PanelTextAttr, "Best   %u %s", "Best %u %s", unsigned{game.paceLevel}, clock);
    }
    w.blank();
}

// The ghost raced (--ghost): its name and level.
void writeGhost(const GameSummary& game, PanelWriter& w) {
    if (game.ghost[0] == 0) return;
    w.line(PanelHigh, PanelTextAttr, "Ghost  %s", "Gh %s", game.ghost);
    w.line(PanelHigh, PanelTextAttr, "Ghost level %u", "Gh Lv %u", unsigned{game.ghostLevel});
    w.blank();
}

}  // namespace

// Returns the first boundary strictly above `level`, so a level exactly on a boundary belongs to
// the next section; past the last boundary the last one is returned.
uint16_t sectionStopLevel(uint16_t level) {
    for (uint16_t boundary : sectionBoundary)
        if (level < boundary) return boundary;
    return sectionBoundary[9];
}

void addPanelLine(PanelLines& lines, PanelPriority priority, uint16_t attr, const char* wide, const char* narrow,
                  bool joinNext, bool cut) {
    // Lines beyond PanelMaxLines are dropped without notice, so the latest lines added (the help
    // key, lines added by other parts) are the first to go.
    if (lines.count >= PanelMaxLines) return;
    PanelLine& line = lines.lines[lines.count++];
    std::snprintf(line.wide, sizeof line.wide, "%s", wide);
    // A null narrow form is stored as empty, which formFor reads as "no narrow form".
    std::snprintf(line.narrow, sizeof line.narrow, "%s", narrow != nullptr ? narrow : "");
    line.attr = attr;
    line.priority = priority;
    line.joinNext = joinNext;
    line.cut = cut;
}

void buildPanelLines(const GameSummary& player, const PanelFacts& facts, PanelLines& out) {
    // The order of the calls below is the order on the panel, and fitPanel drops bottom-first
    // within a priority, so moving a section changes what survives on a short terminal.
    out.count = 0;
    PanelWriter w{out};
    char clock[ReportClockSize], grade[3];
    formatReportClock(player.clock, clock);
    formatReportGrade(player.grade, grade);
    if (player.paused) {
        w.text(PanelMust, PanelNoteAttr, "Paused");
        w.text(PanelHigh, PanelNoteAttr, "P resumes.");
        w.blank();
    }
    const unsigned level = player.level, stop = sectionStopLevel(player.level);
    w.line(PanelMust, PanelTextAttr, "Level  %u / %u", "Lv %u/%u", level, stop);
    const int score = static_cast<int32_t>(player.score);  // as the report prints it
    w.line(PanelMust, PanelTextAttr, "Score  %d", "Sc %d", score);
    w.line(PanelMust, PanelTextAttr, "Time   %s", "T  %s", clock);
    w.line(PanelMust, PanelTextAttr, "Grade  %s", "Gr %s", grade);
    w.blank();
    if (player.ending) {
        w.text(PanelHigh, PanelNoteAttr, "Game complete!");
        w.line(PanelHigh, PanelNoteAttr, "Escape leaves.", "Esc leaves.");
    }
    writeGhost(player, w);
    writeViewer(player, w);
    writeSplits(player, w);
    writeSections(player, w);
    writeMedals(player, w);
    if (facts.inputSource != nullptr)
        w.line(PanelHigh, PanelTextAttr, "Input  %s", "In %s", facts.inputSource);
    if (facts.extraLine != nullptr && facts.extraLine[0] != 0)
        addPanelLine(out, PanelHigh, PanelTextAttr, facts.extraLine, nullptr, false, true);
    writeHeldKeys(player, w);
    if (facts.helpKey) w.text(PanelLow, PanelTextAttr, "F1 keys");
}

void fitPanel(const PanelLines& lines, int width, int rows, PanelText& out) {
    // Clamped so a wide or tall terminal never writes past PanelText's fixed arrays.
    width = width < PanelCols ? width : PanelCols;
    rows = rows < PanelRows ? rows : PanelRows;
    out.count = 0;
    if (width <= 0 || rows <= 0) return;
    // The rows as they would be with every line that fits: first of each row's lines, joined or not.
    struct Row {
        int first, last;  // lines first..last share the row
        uint8_t priority;
        bool kept;
    } all[PanelMaxLines];
    int count = 0;
    for (int i = 0; i < lines.count; ++i) {
        // A line that fits in no form is dropped before joining, so it never starts a row.
        if (formFor(lines.lines[i], width) == nullptr) continue;
        Row row{i, i, lines.lines[i].priority, true};
        // Join with the next while the joined wide forms fit.
        while (lines.lines[row.last].joinNext && row.last + 1 < lines.count) {
            int joined = 0;
            for (int k = row.first; k <= row.last + 1; ++k) joined += lengthOf(lines.lines[k].wide) + (k > row.first);
            if (joined > width) break;
            ++row.last;
        }
        // Skips the lines just joined so none is counted as a row twice.
        i = row.last;
        all[count++] = row;
    }
    // Drop the least important rows, the lowest first, until they fit.
    int kept = count;
    // Priorities run from PanelLow down to PanelHigh only, so PanelMust rows are never dropped
    // here; if they alone exceed `rows`, the copy loop below stops at the last row.
    for (int priority = PanelLow; priority > PanelMust && kept > rows; --priority)
        for (int r = count - 1; r >= 0 && kept > rows; --r)
            if (all[r].kept && all[r].priority == priority) {
                all[r].kept = false;
                --kept;
            }
    // Blank rows at the top or the bottom, or two in a row, say nothing.
    for (int r = 0; r < count; ++r) {
        if (!all[r].kept) continue;
        const char* form = formFor(lines.lines[all[r].first], width);
        const bool blank = form[0] == 0 && all[r].first == all[r].last;
        if (blank && (out.count == 0 || out.lines[out.count - 1][0] == 0)) continue;
        // Checked after the blank test, so a skipped blank never uses up a row.
        if (out.count >= rows) break;
        char* text = out.lines[out.count];
        int length = 0;
        for (int k = all[r].first; k <= all[r].last; ++k) {
            // Only the first line may be in its narrow form; the joined ones use the wide forms
            // whose widths were checked when joining.
            const char* part = k == all[r].first ? form : lines.lines[k].wide;
            // snprintf returns the length it would have written, so `length` can pass the width on
            // a cut line; the loop then stops.
            length += std::snprintf(text + length, static_cast<size_t>(width + 1 - length), "%s%s",
                                    k > all[r].first ? " " : "", part);
            if (length >= width) break;
        }
        // Ensures a cut row ends at the width even when the joined text ran over it.
        text[width] = 0;
        // A joined row takes the first line's attribute.
        out.attrs[out.count++] = lines.lines[all[r].first].attr;
    }
    while (out.count > 0 && out.lines[out.count - 1][0] == 0) --out.count;
}

void formatPanel(const GameSummary& game, const PanelFacts& facts, int width, int rows, PanelText& out) {
    PanelLines lines;
    buildPanelLines(game, facts, lines);
    fitPanel(lines, width, rows, out);
}
