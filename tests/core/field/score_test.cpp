/*
 * Checks `scoreLines`, which returns the gain of a lock of 0 to 4 rows and also advances level,
 * combo, grading, section and section times. `SetUp` resets the game before each case, and
 * `scoreRows` scores player 0 against the game's section time limits, so a case only sets the
 * fields it tests.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/field/field.h"
#include "support/game_fixture.h"

namespace {

class ScoreTest : public ::testing::Test {
protected:
    void SetUp() override { kovatest::freshGame(game); }
    uint32_t scoreRows(int rows) { return scoreLines(player, rows, game.sectionTimeLimit); }
    Game game;
    PlayerState& player = game.players[0];
};

// `softDrop` and `upDropRows` go into `softDropFrames` and `dropRows`; `activeFrames` against
// `lockDelay` decides the fast-lock part.
struct ScoreCase {
    const char* name;
    uint16_t level;
    uint16_t combo;
    int rows;
    uint8_t softDrop;
    uint8_t upDropRows;
    int16_t activeFrames;
    uint8_t lockDelay;
    uint16_t wantLevel;
    uint16_t wantCombo;
    uint32_t wantGain;
};

TEST_F(ScoreTest, GainFromLevelDropsComboAndFastLock) {
    // Level and combo are read after the gain. A double from 98 lands on 100 with combo 3, a lock
    // without a clear drops the combo to 1, and four rows from 996 stop at 999 with combo 7.
    const std::vector<ScoreCase> cases = {
        {"single from 0", 0, 1, 1, 0, 0, 45, 30, 1, 1, 2},
        {"double with soft drop and fast lock", 98, 1, 2, 5, 0, 20, 30, 100, 3, 300},
        {"single keeps combo 3, Up drop of 12", 100, 3, 1, 0, 12, 8, 30, 101, 3, 355},
        {"lock without a clear", 101, 3, 0, 9, 12, 0, 30, 101, 1, 0},
        {"four rows past 999", 996, 1, 4, 0, 0, 40, 17, 999, 7, 7500},
        {"three rows to 1000: q from 1000, half level from 999", 997, 1, 3, 0, 0, 30, 30, 999, 5, 4250},
        {"three rows to 1001: q 251 from the uncapped level", 998, 1, 3, 0, 0, 30, 30, 999, 5, 4265},
        {"single to exactly 999", 998, 1, 1, 0, 0, 30, 30, 999, 1, 750},
        {"lock slower than the delay costs nothing", 0, 1, 1, 0, 0, 200, 30, 1, 1, 2},
        {"one frame faster than the delay", 0, 1, 1, 0, 0, 29, 30, 1, 1, 9},
    };
    for (const ScoreCase& c : cases) {
        // Called again so that each case starts from a fresh game and not from the previous case's
        // state.
        SetUp();
        player.level = c.level;
        player.combo = c.combo;
        player.activeFrames = c.activeFrames;
        player.lockDelay = c.lockDelay;
        player.softDropFrames = c.softDrop;
        player.dropRows = c.upDropRows;
        EXPECT_EQ(scoreRows(c.rows), c.wantGain) << c.name;
        EXPECT_EQ(player.level, c.wantLevel) << c.name;
        EXPECT_EQ(player.combo, c.wantCombo) << c.name;
    }
}

TEST_F(ScoreTest, DropCountersAreThePlayersOwn) {
    PlayerState& other = game.players[1];
    // Large values on player 1 would show in the gain if scoring read them.
    other.softDropFrames = 50;
    other.dropRows = 50;
    player.softDropFrames = 3;
    player.activeFrames = 30;
    // q 1 + 3 soft-drop frames, times combo 1 and one row, plus half level 1.
    EXPECT_EQ(scoreRows(1), 5u);
}

TEST_F(ScoreTest, GradingSeesTheAdvancedLevelAndCombo) {
    player.level = 248;
    player.activeFrames = 30;
    scoreRows(2);
    // Level 250 doubles the 20 points of a double; combo 3 > 1 extends the chain.
    EXPECT_EQ(player.gradePoints, 40);
    EXPECT_EQ(player.comboChain, 1);
    EXPECT_EQ(player.prevCombo, 3);

    // A lock without a clear breaks the chain, zeroing both `comboChain` and `prevCombo`.
    scoreRows(0);
    EXPECT_EQ(player.comboChain, 0);
    EXPECT_EQ(player.prevCombo, 0);
}

TEST_F(ScoreTest, SectionsEndOnlyOnAClear) {
    player.level = 100;  // as if the level step had reached the boundary
    player.clock = {1, 0, 0};
    // Level 100 with no rows cleared leaves the section where it is.
    scoreRows(0);
    EXPECT_EQ(player.section, 0);

    player.level = 98;
    // A double from 98 crosses 100 and closes section 0. The test expects 3600 frames recorded,
    // medal 3 (Gold in the report names), and the game's limit for that section set to 3600.
    scoreRows(2);
    EXPECT_EQ(player.section, 1);
    EXPECT_EQ(clockFrames(player.sectionTimes[0]), 3600u);
    EXPECT_EQ(player.medalSectionTime, 3);
    EXPECT_EQ(game.sectionTimeLimit[0], 3600u) << "the game's limit lowered by the Gold";
}

TEST_F(ScoreTest, DisplayedGradeRisesInTheSameLock) {
    player.gradePoints = 95;
    player.level = 1;
    // 95 points plus a single's gain reach the first grade, and the displayed grade follows within
    // the same call.
    scoreRows(1);
    EXPECT_EQ(player.internalGrade, 1);
    EXPECT_EQ(player.grade, 1);
}

}  // namespace
