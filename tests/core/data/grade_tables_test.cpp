// The grading tables seen through the rules that read them: the displayed
// grade a run of line clears earns, and the points that drain between them.
#include "core/data/grade_tables.h"

#include <gtest/gtest.h>

#include "core/grade/grade.h"
#include "support/game_fixture.h"

namespace {

struct GradeRun {
    uint16_t level;
    int rows;           // cleared by every lock (no chain: the combo stays 1)
    int locks;
    int framesBetween;  // of play after each lock, draining the points
    uint16_t wantGrade;
};

uint16_t gradeAfter(const GradeRun& run) {
    Game game;
    PlayerState& p = kovatest::freshGame(game);
    p.level = run.level;
    p.combo = p.prevCombo = 1;
    for (int lock = 0; lock < run.locks; ++lock) {
        addGradePoints(p, run.rows);
        updateGrade(p);
        for (int f = 0; f < run.framesBetween; ++f) decayGradePoints(p);
    }
    return p.grade;
}

TEST(GradeTables, GradeEarnedByARunOfClears) {
    const GradeRun runs[] = {
        {0, 1, 10, 0, 1},     // ten singles fill the first grade
        {0, 1, 9, 0, 0},
        {0, 1, 10, 125, 0},   // one point drains every 125 frames at the first grade
        {0, 4, 2, 0, 1},
        {249, 2, 8, 0, 1},    // 160 points: one grade and 60 over
        {250, 2, 8, 0, 2},    // doubled from 250; the points past a grade are lost
        {999, 1, 50, 0, 7},   // the higher the grade, the less a single earns
        {999, 3, 40, 0, 12},
        {999, 4, 30, 0, 16},  // at level 999 every four-row clear is a grade
        {999, 4, 31, 0, 17},  // the top
        {999, 4, 40, 0, 17},  // and no further
    };
    for (const GradeRun& run : runs) {
        EXPECT_EQ(gradeAfter(run), run.wantGrade) << run.locks << " clears of " << run.rows << " at level " << run.level
                                                 << ", " << run.framesBetween << " frames apart";
    }
}

}  // namespace
