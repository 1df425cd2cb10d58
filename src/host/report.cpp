/*
 * Builds the game-over report as UTF-16 text for the platform's box, and offers its pieces (clock,
 * grade and medals) as short ASCII strings for other views. A bounded ReportWriter appends into a
 * fixed buffer, dropping whatever does not fit and keeping room for the terminator.
 * summarizePlayer copies player 0's values for a panel, and KeptReport holds a copy of a report
 * for a backend without a box. showReport formats the text and hands it to Platform::report.
 */
#include "host/report.h"

#include "core/data/report_tables.h"

const char16_t ReportCaption[] = u"KOVA Game Over";

namespace {

// A small writer for the report's fixed format, bounded by the buffer.
struct ReportWriter {
    char16_t* out;
    size_t length = 0;

    size_t capacity = ReportBufferSize;

    void put(char16_t c) {
        // Keeps one slot for the terminator; characters beyond the capacity are dropped silently.
        if (length + 1 < capacity) out[length++] = c;
    }
    void ascii(const char* s) {
        while (*s) put(static_cast<char16_t>(*s++));
    }
    // Signed decimal, at least `width` digits with leading zeros.
    void number(int64_t value, int width = 1) {
        char digits[24];
        int n = 0;
        // Negates through value + 1 so that INT64_MIN does not overflow: -5 gives -(-4) + 1 = 5.
        uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) put(u'-');
        // Zeros go after the sign: -5 at width 2 prints "-05".
        for (int i = n; i < width; ++i) put(u'0');
        while (n > 0) put(static_cast<char16_t>(digits[--n]));
    }
};

}  // namespace

const char* const ReportMedalNames[ReportMedalCount] = {"AllClear", "SectionTime", "SKill",
                                                        "REcovery", "ROtate",   "COmbo"};

namespace {

// Minutes as wide as they need (at least two digits), as the report prints them.
void formatClock(uint32_t minutes, uint32_t seconds, uint32_t frames, char (&text)[ReportClockSize]) {
    char16_t wide[ReportClockSize];
    // The writer's reserved slot means the narrow copy plus its terminator always fits in `text`.
    ReportWriter w{wide, 0, ReportClockSize};
    w.number(minutes, 2);
    w.put(u':');
    w.number(seconds, 2);
    w.put(u':');
    // frames % 60 keeps the table index in range for any input.
    w.number(frameToHundredths[frames % 60], 2);
    for (size_t i = 0; i < w.length; ++i) text[i] = static_cast<char>(wide[i]);
    text[w.length] = 0;
}

}  // namespace

void formatReportClock(const GameClock& clock, char (&text)[ReportClockSize]) {
    formatClock(clock.minutes, clock.seconds, clock.frames, text);
}

void formatReportClock(uint32_t frames, char (&text)[ReportClockSize]) {
    // At 60 frames a second, 3725 frames give 1 minute, 2 seconds and 5 frames.
    formatClock(frames / 3600, frames / 60 % 60, frames % 60, text);
}

void formatReportGrade(uint16_t grade, char (&text)[3]) {
    // Grades past the table's end show entry 19; only the first two characters of the name are
    // taken.
    const char16_t* name = gradeNames[grade < 20 ? grade : 19];
    text[0] = static_cast<char>(name[0]);
    text[1] = static_cast<char>(name[1]);
    text[2] = 0;
}

void reportMedals(const PlayerState& player, uint8_t (&medals)[ReportMedalCount]) {
    const uint8_t values[ReportMedalCount] = {player.medalAllClear, player.medalSectionTime, player.medalSkill,
                                              player.medalRecovery, player.medalRotate,      player.medalCombo};
    for (int i = 0; i < ReportMedalCount; ++i) medals[i] = values[i];
}

void formatMedalName(uint8_t medal, char (&text)[7]) {
    // Only the low two bits pick the name, so any value maps to one of four.
    const char16_t* name = medalNames[medal & 3];
    int i = 0;
    for (; i < 6 && name[i] != 0; ++i) text[i] = static_cast<char>(name[i]);
    text[i] = 0;
}

size_t formatReport(const PlayerState& player, char16_t* buffer) {
    char grade[3], clock[ReportClockSize], medal[7];
    formatReportGrade(player.grade, grade);
    formatReportClock(player.clock, clock);
    // The writer's capacity defaults to ReportBufferSize, so `buffer` must hold that many
    // characters.
    ReportWriter w{buffer};
    w.ascii("Grade:\t\t");
    w.ascii(grade);
    w.ascii("\nLevel:\t\t");
    w.number(player.level);
    w.ascii("\nScore:\t\t");
    w.number(static_cast<int32_t>(player.score));  // printed as a signed 32-bit value
    w.ascii("\nTime:\t\t");
    w.ascii(clock);
    uint8_t medals[ReportMedalCount];
    reportMedals(player, medals);
    for (int i = 0; i < ReportMedalCount; ++i) {
        w.ascii("\nMedal ");
        w.ascii(ReportMedalNames[i]);
        w.ascii(":\t");
        formatMedalName(medals[i], medal);
        w.ascii(medal);
    }
    buffer[w.length] = 0;
    return w.length;
}

void summarizePlayer(const PlayerState& player, GameSummary& summary) {
    summary.level = player.level;
    summary.score = player.score;
    summary.clock = player.clock;
    summary.grade = player.grade;
    // True only while the player is in the ending phase.
    summary.ending = player.phase == PhaseEnding;
    for (int k = 0; k < 10; ++k) summary.sectionTimes[k] = player.sectionTimes[k];
    reportMedals(player, summary.medals);
}

void KeptReport::keep(const char16_t* report) {
    length = 0;
    // Cut to ReportBufferSize - 1 characters so the terminator always fits.
    while (length + 1 < ReportBufferSize && report[length] != 0) {
        text[length] = report[length];
        ++length;
    }
    text[length] = 0;
    shown = true;
}

bool hasReportWorthShowing(const Game& game) {
    // Needs at least one frame to have run and player 0 to be past its intro.
    return game.loopCounter > 0 && game.players[0].phase != PhaseIntro;
}

bool showReport(Platform& platform, const PlayerState& player, const char16_t* caption) {
    char16_t text[ReportBufferSize];
    formatReport(player, text);
    return platform.report(text, caption);
}
