/*
 * Tests the grade rules on one player of a freshly reset game. addGradePoints turns a lock's
 * cleared rows into grade points from the internal grade, the combo chain and the level. It raises
 * the internal grade at 100 points and keeps the chain, the quad count and the COmbo medal.
 * updateGrade maps the internal grade to the displayed grade, and decayGradePoints drains points
 * over time. The last test reads README.md and checks its grade table against updateGrade.
 */
#include "core/grade/grade.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/game_fixture.h"

namespace {

class GradeTest : public ::testing::Test {
protected:
    // SetUp resets the same game object in place, so the player reference bound at construction
    // stays valid. The table-driven tests call SetUp again so each case starts from fresh state.
    void SetUp() override { kovatest::freshGame(game); }
    Game game;
    PlayerState& player = game.players[0];
};

struct PointsCase {
    uint8_t internalGrade;
    uint16_t level;
    uint8_t comboChain;
    int rows;
    uint8_t wantPoints;
    uint8_t wantInternalGrade;
};

TEST_F(GradeTest, ClearEarnsPointsByGradeChainRowsAndLevel) {
    const std::vector<PointsCase> cases = {
        {0, 1, 0, 1, 10, 0},
        {0, 244, 0, 4, 50, 0},
        {5, 302, 1, 2, 36, 5},
        {10, 613, 2, 3, 60, 10},    // 195 tenths round up to 20
        {30, 804, 9, 4, 0, 31},     // 360 points: one grade up, the rest lost
        {0, 249, 0, 2, 20, 0},      // level factor steps at 250, 500, 750
        {0, 250, 0, 2, 40, 0},
        {0, 500, 0, 2, 60, 0},
        {0, 750, 0, 2, 80, 0},
        {52, 1, 0, 1, 2, 52},       // rows beyond 50 use row 50
        {30, 1, 12, 2, 24, 30},     // a chain beyond the table keeps its last row
    };
    // Points start from zero after SetUp, so wantPoints is the award itself whenever it stays
    // below 100. For example, a single at level 1 and grade 0 gives 10. A double gives 20, 40, 60
    // or 80 as the level passes 250, 500 and 750.
    for (const PointsCase& c : cases) {
        SetUp();
        player.internalGrade = c.internalGrade;
        player.level = c.level;
        player.comboChain = c.comboChain;
        player.prevCombo = player.combo = 1;  // no chain growth
        addGradePoints(player, c.rows);
        EXPECT_EQ(player.gradePoints, c.wantPoints) << "grade " << +c.internalGrade << " level " << c.level;
        EXPECT_EQ(player.internalGrade, c.wantInternalGrade) << "grade " << +c.internalGrade << " level " << c.level;
    }
}

TEST_F(GradeTest, ReachingHundredRaisesInternalGradeByOneAndLosesTheRest) {
    struct Case {
        uint8_t internalGrade;
        uint8_t points;
        uint8_t wantGrade;
        uint8_t wantPoints;
        uint8_t wantTimer;
    };
    // Each lock is a single at level 1: 10 points below grade 10, 2 from there on.
    const std::vector<Case> cases = {
        {0, 99, 1, 0, 0}, {0, 90, 1, 0, 0}, {0, 89, 0, 99, 7}, {30, 99, 31, 0, 0}, {52, 99, 52, 0, 0},
    };
    // Each case adds one single at level 1. 99+10 and 90+10 both reach 100, which raises the grade
    // and resets the points and the decay timer to 0. 89+10 = 99 changes neither. At grade 52 the
    // grade stays put, but the points still drop to 0.
    for (const Case& c : cases) {
        SetUp();
        player.internalGrade = c.internalGrade;
        player.gradePoints = c.points;
        player.gradeDecayTimer = 7;
        player.level = 1;
        addGradePoints(player, 1);
        EXPECT_EQ(player.internalGrade, c.wantGrade) << +c.internalGrade << "/" << +c.points;
        EXPECT_EQ(player.gradePoints, c.wantPoints) << +c.internalGrade << "/" << +c.points;
        EXPECT_EQ(player.gradeDecayTimer, c.wantTimer) << +c.internalGrade << "/" << +c.points;
    }
}

TEST_F(GradeTest, OnlyMultiRowClearsExtendTheChainAndAnEmptyLockResetsIt) {
    player.level = 1;
    // A double with the combo raised from 1 to 3: points with the old chain 0.
    player.combo = 3;
    // The chain grows because combo rose above prevCombo. Afterwards prevCombo takes the new combo
    // value.
    addGradePoints(player, 2);
    EXPECT_EQ(player.gradePoints, 20);
    EXPECT_EQ(player.comboChain, 1);
    EXPECT_EQ(player.prevCombo, 3);

    // A single leaves the combo (and so the chain) alone, and uses chain 1.
    addGradePoints(player, 1);
    EXPECT_EQ(player.gradePoints, 30);
    EXPECT_EQ(player.comboChain, 1);

    // A second double: 20 x 1.2 with chain 1.
    player.combo = 5;
    addGradePoints(player, 2);
    EXPECT_EQ(player.gradePoints, 54);
    EXPECT_EQ(player.comboChain, 2);

    player.combo = 1;
    // An empty lock with combo back at 1 clears both the chain and prevCombo, and adds no points.
    addGradePoints(player, 0);
    EXPECT_EQ(player.gradePoints, 54);
    EXPECT_EQ(player.comboChain, 0);
    EXPECT_EQ(player.prevCombo, 0);
}

TEST_F(GradeTest, SingleAfterAnEmptyLockStartsNoChain) {
    player.level = 1;
    addGradePoints(player, 0);  // prevCombo 0, combo 1: the combo looks "grown"
    addGradePoints(player, 1);
    // Even so, the single leaves the chain at 0, because only clears of two or more rows extend
    // it. prevCombo still follows combo.
    EXPECT_EQ(player.comboChain, 0);
    EXPECT_EQ(player.prevCombo, 1);
}

TEST_F(GradeTest, ChainGrowthAndFourRowClearsReachTheMedals) {
    player.level = 1;
    player.comboChain = 3;
    player.prevCombo = 7;
    player.combo = 13;
    // Combo 13 above prevCombo 7 lets this four-row clear extend the chain to 4. That is enough
    // for the first COmbo medal level, and the quad count goes up as well.
    addGradePoints(player, 4);
    EXPECT_EQ(player.comboChain, 4);
    EXPECT_EQ(player.medalCombo, 1);
    EXPECT_EQ(player.quadCount, 1);

    // Without combo growth a four-row clear still counts for SKill, not COmbo.
    player.medalCombo = 0;
    // prevCombo is now 13, equal to combo, so the chain holds at 4 and the cleared COmbo medal is
    // not awarded again.
    addGradePoints(player, 4);
    EXPECT_EQ(player.comboChain, 4);
    EXPECT_EQ(player.medalCombo, 0);
    EXPECT_EQ(player.quadCount, 2);
}

TEST_F(GradeTest, DisplayedGradeFollowsInternalGradeThroughThresholds) {
    const std::vector<std::pair<uint8_t, uint16_t>> cases = {
        {0, 0},   {1, 1},   {4, 4},   {5, 5},   {6, 5},   {7, 6},   {8, 6},   {9, 7},   {11, 7},  {12, 8},
        {15, 9},  {17, 9},  {18, 10}, {19, 11}, {20, 12}, {22, 12}, {23, 13}, {25, 14}, {27, 15}, {29, 16},
        {30, 16}, {31, 17}, {52, 17},
    };
    // Internal grades map to displayed grades in uneven steps. For example, 5 and 6 both show 5, 9
    // to 11 show 7, and everything from 31 up shows 17.
    for (const auto& [internalGrade, want] : cases) {
        SetUp();
        player.internalGrade = internalGrade;
        updateGrade(player);
        EXPECT_EQ(player.grade, want) << "internal grade " << +internalGrade;
    }
}

TEST_F(GradeTest, DisplayedGradeNeverFalls) {
    player.grade = 10;
    player.internalGrade = 0;
    // updateGrade only ever raises player.grade, so a low internal grade leaves the shown 10 in
    // place.
    updateGrade(player);
    EXPECT_EQ(player.grade, 10);
}

// Frames of PhaseFall until one point drains.
int framesToDrainOnePoint(PlayerState& player) {
    // Records the starting points and returns the frame at which they first differ, or -1 if 300
    // frames pass without a drain.
    const uint8_t start = player.gradePoints;
    for (int frame = 1; frame <= 300; ++frame) {
        decayGradePoints(player);
        if (player.gradePoints != start) return frame;
    }
    return -1;
}

TEST_F(GradeTest, PointsDrainFasterAtHigherInternalGrades) {
    const std::vector<std::pair<uint8_t, int>> cases = {
        {0, 125}, {1, 80}, {3, 50}, {4, 45}, {9, 40}, {12, 30}, {19, 20}, {20, 15}, {30, 10}, {52, 10},
    };
    // The interval shrinks from 125 frames at grade 0 to 10 frames from grade 30 on. After a drain
    // the timer is back at 0, so the second drain takes exactly as many frames as the first.
    for (const auto& [internalGrade, interval] : cases) {
        SetUp();
        player.internalGrade = internalGrade;
        player.gradePoints = 5;
        EXPECT_EQ(framesToDrainOnePoint(player), interval) << "internal grade " << +internalGrade;
        EXPECT_EQ(player.gradePoints, 4);
        EXPECT_EQ(player.gradeDecayTimer, 0);
        EXPECT_EQ(framesToDrainOnePoint(player), interval);
    }
}

TEST_F(GradeTest, NoDrainWhileComboRunsOrWithoutPoints) {
    player.gradePoints = 5;
    player.gradeDecayTimer = 9;
    player.combo = 3;
    // While the combo is above 1, neither the points nor the decay timer move.
    for (int i = 0; i < 300; ++i) decayGradePoints(player);
    EXPECT_EQ(player.gradePoints, 5);
    EXPECT_EQ(player.gradeDecayTimer, 9);

    player.combo = 1;
    player.gradePoints = 0;
    // With no points to lose, the timer is frozen as well.
    for (int i = 0; i < 300; ++i) decayGradePoints(player);
    EXPECT_EQ(player.gradePoints, 0);
    EXPECT_EQ(player.gradeDecayTimer, 9);
}

// The README's table of grades is the rule's: each internal grade it lists
// shows the grade it names.
TEST_F(GradeTest, TheReadmesGradeTableFollowsTheRule) {
    std::ifstream in(std::string(KOVA_SOURCE_DIR) + "/README.md");
    std::string line, names, internals;
    while (std::getline(in, line)) {
        // rfind with position 0 only matches at the start of the line, so this is a prefix test. A
        // later matching line replaces an earlier one.
        if (line.rfind("| Grade | 9 |", 0) == 0) names = line;
        if (line.rfind("| Internal grade |", 0) == 0) internals = line;
    }
    ASSERT_FALSE(names.empty());
    ASSERT_FALSE(internals.empty());
    auto cells = [](const std::string& row) {
        std::vector<std::string> out;
        std::stringstream text(row);
        std::string cell;
        // Splitting on '|' yields pieces that are empty or only spaces; these are skipped. The
        // rest lose one padding character at each end.
        while (std::getline(text, cell, '|'))
            if (cell.find_first_not_of(' ') != std::string::npos) out.push_back(cell.substr(1, cell.size() - 2));
        return out;
    };
    const std::vector<std::string> grade = cells(names), internal = cells(internals);
    // The first cell is the row label, which leaves 18 grade columns.
    ASSERT_EQ(grade.size(), 19u);
    ASSERT_EQ(internal.size(), grade.size());
    // Column g, counting from 1, must name displayed grade g-1, in the order 9 down to 1 and then
    // S1 to S9.
    static const char* const Shown[18] = {"9", "8", "7", "6", "5", "4", "3", "2", "1",
                                          "S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9"};
    for (size_t g = 1; g < grade.size(); ++g) {
        EXPECT_EQ(grade[g], Shown[g - 1]);
        const std::string& range = internal[g];
        const int low = std::stoi(range);
        const size_t dash = range.find('-');
        // A range reads as "low", "low-high" or "low+", where "+" runs to 51. stoi takes the
        // leading number in each form.
        const int high = range.back() == '+' ? 51 : dash != std::string::npos ? std::stoi(range.substr(dash + 1)) : low;
        // Testing one internal grade beyond each end checks that the neighbours show a different
        // grade, so the ranges neither overlap nor leave gaps.
        for (int i = low - 1; i <= high + 1 && i <= 51; ++i) {
            if (i < 0) continue;
            // The shown grade is reset to 0 first because updateGrade never lowers it.
            player.grade = 0;
            player.internalGrade = static_cast<uint8_t>(i);
            updateGrade(player);
            const bool inRange = i >= low && i <= high;
            EXPECT_EQ(player.grade == g - 1, inRange) << "internal grade " << i << " and the column " << grade[g];
        }
    }
}

}  // namespace
