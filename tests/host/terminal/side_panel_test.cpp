/*
 * Tests the side panel's text. summarizePlayer turns a PlayerState into a GameSummary. formatPanel
 * lays that summary, plus the PanelFacts (an input name and an extra line, used as the tests pass
 * them), into PanelText lines, either at the panel's full size or at a given width and row count.
 * layoutFor decides from the terminal size and display choice whether a panel is shown and where.
 * The cases check the value lines, section times, medals, splits against a best game, ghost and
 * viewer lines, the ending's words, and that the fullest panel fits every size it can be drawn at.
 */
#include "host/terminal/side_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/replay_viewer.h"
#include "host/report.h"
#include "host/terminal/display_layout.h"

namespace {

// Goes through summarizePlayer and the fixed-size formatPanel, as a present does. It then copies
// the first text.count lines. With the default facts the panel shows "Input  kitty" and no extra
// line.
std::vector<std::string> linesOf(const PlayerState& player, PanelFacts facts = {"kitty", nullptr}) {
    PanelText text{};
    GameSummary summary{};
    summarizePlayer(player, summary);  // what a present gives the panel
    formatPanel(summary, facts, text);
    std::vector<std::string> lines;
    for (int i = 0; i < text.count; ++i) lines.push_back(text.lines[i]);
    return lines;
}

// A zeroed player in the falling phase, so no ending words appear.
PlayerState playing() {
    PlayerState p{};
    p.phase = PhaseFall;
    return p;
}

// The third clock field counts sixtieths and is shown as hundredths, truncated. {1, 2, 30} shows
// as 01:02:50, and {0, 0, 59} as 00:00:98. The Level line pairs the level with sectionStopLevel's
// stop, such as 57 / 100.
TEST(SidePanel, ValuesAsTheReportFormatsThem) {
    struct Case {
        const char* what;
        uint16_t level;
        uint32_t score;
        GameClock clock;
        uint16_t grade;
        std::vector<std::string> head;  // the first four lines
    } cases[] = {
        {"the start", 0, 0, {0, 0, 0}, 0, {"Level  0 / 100", "Score  0", "Time   00:00:00", "Grade   9"}},
        {"mid-section", 57, 1234, {1, 2, 30}, 9, {"Level  57 / 100", "Score  1234", "Time   01:02:50", "Grade  S1"}},
        {"on a boundary", 100, 5, {0, 0, 59}, 17, {"Level  100 / 200", "Score  5", "Time   00:00:98", "Grade  S9"}},
        {"the last section", 900, 999999, {40, 39, 1}, 19, {"Level  900 / 999", "Score  999999", "Time   40:39:01", "Grade  Gm"}},
        {"the ending", 999, 0, {9, 0, 0}, 18, {"Level  999 / 999", "Score  0", "Time   09:00:00", "Grade   m"}},
    };
    for (const Case& c : cases) {
        PlayerState p = playing();
        p.level = c.level;
        p.score = c.score;
        p.clock = c.clock;
        p.grade = c.grade;
        const std::vector<std::string> lines = linesOf(p);
        ASSERT_GE(lines.size(), 4u) << c.what;
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), c.head) << c.what;
    }
}

TEST(SidePanel, SectionTimesMedalsSourceAndExtraLine) {
    PlayerState p = playing();
    p.level = 312;
    // At level 312 three sections are finished, so the fourth time is left out even though it is
    // set. The panel shows two sections to a line.
    p.sectionTimes[0] = {0, 50, 0};
    p.sectionTimes[1] = {1, 2, 30};
    p.sectionTimes[2] = {0, 59, 59};
    p.sectionTimes[3] = {9, 9, 9};  // not done yet: not shown
    p.medalSectionTime = 2;
    p.medalCombo = 3;
    // Only medals that are set appear: 2 shows as Silver and 3 as Gold. The facts' input name
    // follows as "Input  guess", and the extra line comes last.
    const std::vector<std::string> expected = {
        "Level  312 / 400", "Score  0", "Time   00:00:00", "Grade   9", "",
        "Sections", " 1 00:50:00  2 01:02:50", " 3 00:59:98", "",
        "Medals", " SectionTime Silver", " COmbo       Gold", "",
        "Input  guess", "frame 12 of 300",
    };
    EXPECT_EQ(linesOf(p, {"guess", "frame 12 of 300"}), expected);
}

// A viewer's held keys come last; a ghost's name and level under the values.
TEST(SidePanel, HeldKeysAndTheGhostOnLinesOfTheirOwn) {
    PanelText text{};
    GameSummary summary{};
    summarizePlayer(playing(), summary);
    std::snprintf(summary.keys, sizeof summary.keys, "Keys  L . v . . D");
    std::snprintf(summary.ghost, sizeof summary.ghost, "best");
    summary.ghostLevel = 412;
    // With no input name there is no Input line. The viewer's extra line comes before the held
    // keys, which end the panel.
    formatPanel(summary, {nullptr, "frame 3 / 9  1x"}, text);
    std::vector<std::string> lines;
    for (int i = 0; i < text.count; ++i) lines.push_back(text.lines[i]);
    const std::vector<std::string> expected = {"Level  0 / 100", "Score  0", "Time   00:00:00", "Grade   9", "",
                                               "Ghost  best", "Ghost level 412", "", "frame 3 / 9  1x",
                                               "Keys  L . v . . D"};
    EXPECT_EQ(lines, expected);
}

// Splits: each finished section against the same section of the best, and
// where the best game stood at this frame.
TEST(SidePanel, SplitsAgainstTheBest) {
    // As frames at 60 a second, these times are 3000, 3750 and 3599.
    PlayerState p = playing();
    p.level = 312;
    p.sectionTimes[0] = {0, 50, 0};   // 3000 frames
    p.sectionTimes[1] = {1, 2, 30};   // 3750
    p.sectionTimes[2] = {0, 59, 59};  // 3599
    GameSummary summary{};
    summarizePlayer(p, summary);
    // The best finished ten sections, but splits stop at the three this game has finished.
    summary.bestSectionCount = 10;
    // Each split is own time minus best. 3000 - 3080 = -80 frames, shown as -0:01:33. 3750 - 3705
    // = +45 frames, shown as +0:00:75. 3599 - 3599 shows as +0:00:00.
    const uint32_t best[3] = {3080, 3705, 3599};
    for (int k = 0; k < 3; ++k) summary.bestSections[k] = best[k];
    summary.paced = true;
    summary.paceLevel = 330;
    // The pace line shows the best game's level and clock at this frame: "Best   330 01:02:50".
    summary.paceClock = {1, 2, 30};
    PanelText text{};
    formatPanel(summary, {nullptr, nullptr}, text);
    std::vector<std::string> lines;
    for (int i = 0; i < text.count; ++i) lines.push_back(text.lines[i]);
    const std::vector<std::string> splits = {"Splits vs best", " 1 -0:01:33  2 +0:00:75", " 3 +0:00:00",
                                             "Best   330 01:02:50"};
    const auto at = std::find(lines.begin(), lines.end(), "Splits vs best");
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(std::vector<std::string>(at, at + 4), splits);

    // With a best of one section only one split is shown. With pacing off, no Best line appears
    // and a blank line follows the split.
    summary.bestSectionCount = 1;  // a best that finished one section: one split
    summary.paced = false;
    formatPanel(summary, {nullptr, nullptr}, text);
    lines.clear();
    for (int i = 0; i < text.count; ++i) lines.push_back(text.lines[i]);
    const auto one = std::find(lines.begin(), lines.end(), "Splits vs best");
    ASSERT_NE(one, lines.end());
    EXPECT_EQ(*(one + 1), " 1 -0:01:33");
    EXPECT_EQ(*(one + 2), "");
}

TEST(SidePanel, EndingSaysHowToLeaveAndEverythingFits) {
    PlayerState p = playing();
    p.phase = PhaseEnding;
    p.level = 999;
    // Every medal is set and the level is 999, so every section line and medal line is present,
    // the fullest panel possible.
    p.medalAllClear = p.medalSectionTime = p.medalSkill = p.medalRecovery = p.medalRotate = p.medalCombo = 1;
    const std::string longLine(40, 'x');
    const std::vector<std::string> lines = linesOf(p, {"kitty", longLine.c_str()});
    EXPECT_EQ(lines[5], "Game complete!");
    EXPECT_EQ(lines[6], "Escape leaves.");
    EXPECT_EQ(lines[7], "Sections");
    EXPECT_EQ(lines[12], " 9 00:00:00 10 00:00:00") << "all ten sections, two to a line";
    ASSERT_EQ(lines.size(), size_t(PanelRows)) << "the fullest panel still fits the compact height";
    // The 40-character extra line is cut to PanelCols and is still the last line.
    EXPECT_EQ(lines.back(), std::string(PanelCols, 'x')) << "the extra line, cut to fit";
    for (const std::string& line : lines) EXPECT_LE(line.size(), size_t(PanelCols)) << line;
    p.phase = PhaseFall;
    EXPECT_EQ(linesOf(p)[5], "Sections") << "no ending words during play";
}

TEST(SidePanel, SectionStopsAtTheNextHundredThen999) {
    struct Case {
        uint16_t level, stop;
    } cases[] = {{0, 100}, {99, 100}, {100, 200}, {899, 900}, {900, 999}, {998, 999}, {999, 999}};
    for (const Case& c : cases) {
        EXPECT_EQ(sectionStopLevel(c.level), c.stop) << c.level;
    }
}

// The longest values each panel can hold: frame 4294967295, level 999, score 999999, 40:39:98.
GameSummary longest(bool watching, bool ending, bool paused) {
    // These are the widest values the panel must show. The clock {40, 39, 59} shows as 40:39:98,
    // grade 19 as Gm, and the largest uint32_t as a ten-digit frame number.
    GameSummary s{};
    s.level = 999;
    s.score = 999999;
    s.clock = {40, 39, 59};
    s.grade = 19;
    s.ending = ending;
    for (GameClock& t : s.sectionTimes) t = {40, 39, 59};
    for (uint8_t& medal : s.medals) medal = 3;
    s.watching = watching;
    s.frame = s.totalFrames = 4294967295u;
    s.paused = paused;
    return s;
}

std::vector<std::string> fitted(const GameSummary& s, int width, int rows) {
    PanelText text{};
    // Uses the overload that fits the panel to a width and row count, which the layout tests need.
    formatPanel(s, PanelFacts{"console", nullptr, !s.watching}, width, rows, text);
    return std::vector<std::string>(text.lines, text.lines + text.count);
}

bool has(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// Every size a panel is drawn at, from the narrowest the layout allows to 240
// columns, for the live game, the viewer at every speed and the ending: every
// line fits, and the values a player looks for are there in full.
TEST(SidePanel, NeverCutAtAnyWidth) {
    // Counts only the layouts that have a panel. Requiring more than 300 shows the loops really
    // reached the formatter.
    int sizes = 0;
    for (int cols = 80; cols <= 240; ++cols)
        for (int rows : {24, 30, 50})
            for (DisplayChoice choice : {DisplayChoice::Auto, DisplayChoice::Compact}) {
                const DisplayLayout layout = layoutFor(cols, rows, choice, true);
                if (!layout.panel) continue;
                ++sizes;
                // A layout may offer a wider panel than PanelCols, but the text never uses more.
                const int width = std::min(layout.panelWidth, PanelCols);
                // Kind 0 is the live game, 1 the ending and 2 the paused live game. From kind 3
                // on, each viewer speed gets two kinds, first playing and then paused. For
                // example, kind 6 is speed (6 - 3) / 2 = 1, paused since (6 - 3) % 2 is 1.
                for (int kind = 0; kind < 3 + ViewerSpeedCount * 2; ++kind) {
                    const bool watching = kind >= 3;
                    GameSummary s = longest(watching, kind == 1, kind == 2);
                    if (watching) {
                        const int speed = (kind - 3) / 2;
                        std::snprintf(s.speed, sizeof s.speed, "%s", ViewerSpeeds[speed].name);
                        s.viewerPaused = (kind - 3) % 2 == 1;
                    }
                    const std::vector<std::string> lines = fitted(s, width, layout.height);
                    const std::string where = std::to_string(cols) + "x" + std::to_string(rows) + " kind " +
                                              std::to_string(kind) + " width " + std::to_string(width);
                    ASSERT_LE(lines.size(), size_t(std::min(layout.height, PanelRows))) << where;
                    for (const std::string& line : lines) ASSERT_LE(line.size(), size_t(width)) << where << ": " << line;
                    for (const char* value : {"999 / 999", "999999", "40:39:98", "Gm"}) EXPECT_TRUE(has(lines, value)) << where << value;
                    // "Paused" may appear only for the paused live game or a paused viewer.
                    EXPECT_EQ(has(lines, "Paused"), kind == 2 || (watching && s.viewerPaused)) << where;
                    if (!watching) continue;
                    // A speed name beginning with 'm' is shown as it is. Every other speed is
                    // followed by "x", such as "16x".
                    const bool times = s.speed[0] != 'm';
                    EXPECT_TRUE(has(lines, std::string(s.speed) + (times ? "x" : ""))) << where;
                    EXPECT_TRUE(has(lines, s.viewerPaused ? "Paused" : "Playing")) << where;
                    int frames = 0;
                    // The frame and the total are both 4294967295, so the number must appear on
                    // exactly two lines.
                    for (const std::string& line : lines) frames += line.find("4294967295") != std::string::npos;
                    EXPECT_EQ(frames, 2) << where << ": the frame and the total";
                }
            }
    EXPECT_GT(sizes, 300);
}

// The compact picture at 80 columns has its panel in the second well's room,
// and a short panel keeps the values a player looks for over the rest.
TEST(SidePanel, AtEightyColumnsAndWhenRowsRunOut) {
    // At 80 by 24 the automatic choice is the compact picture, with its panel inside the picture,
    // starting no nearer than CompactPanelRoom.
    const DisplayLayout compact = layoutFor(80, 24, DisplayChoice::Auto, true);
    ASSERT_TRUE(compact.panel && compact.panelInPicture);
    EXPECT_GE(compact.panelX, CompactPanelRoom);
    EXPECT_LE(compact.panelX + compact.panelWidth, 80);
    // With the extra false argument there is no panel, as the message says, and at 50 rows the
    // automatic full picture has none either.
    EXPECT_FALSE(layoutFor(80, 24, DisplayChoice::Auto, true, false).panel) << "a ghost in the second well";
    EXPECT_FALSE(layoutFor(80, 50, DisplayChoice::Auto, true).panel) << "the full picture stays exact";
    EXPECT_TRUE(layoutFor(80, 50, DisplayChoice::Compact, true).panelInPicture);

    GameSummary viewer = longest(true, true, false);
    std::snprintf(viewer.speed, sizeof viewer.speed, "16");
    const std::vector<std::string> expected = {"Level  999 / 999", "Score  999999", "Time   40:39:98", "Grade  Gm",
                                               "Game complete!", "Playing at 16x", "Frame  4294967295",
                                               "   of  4294967295"};
    // Only eight 18-column rows fit. The four values, "Game complete!", the speed and both frame
    // lines stay, while "Escape leaves." and the sections are dropped.
    EXPECT_EQ(fitted(viewer, 18, 8), expected) << "the ending's second line and the rest go first";
}

}  // namespace
