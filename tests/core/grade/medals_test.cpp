/*
 * Tests the medal rules on one player of a freshly reset game. checkSections ends a section each
 * hundred levels and records its time from the player's clock. It then judges that time against
 * the per-section limits, which are held by the Game and survive a restart. skillStep, comboStep,
 * allClearStep, recoveryStep and rotateStep each update one medal from per-player counters. Medal
 * values run from 0, none, to 3, Gold, and no case here lowers one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/grade/grade.h"
#include "support/game_fixture.h"

namespace {

class MedalTest : public ::testing::Test {
protected:
    void SetUp() override { kovatest::freshGame(game); }
    Game game;
    PlayerState& player = game.players[0];
};

// Builds a clock from a frame count at 60 frames per second, so 5400 frames is {1, 30, 0}.
GameClock clockOf(uint32_t frames) {
    return {static_cast<uint8_t>(frames / 3600), static_cast<uint8_t>(frames / 60 % 60), static_cast<uint8_t>(frames % 60)};
}

TEST_F(MedalTest, CrossingABoundaryEndsTheSectionWithItsTime) {
    player.level = 100;
    player.clock = {1, 20, 0};
    checkSections(player, game.sectionTimeLimit);
    EXPECT_EQ(player.section, 1);
    // clockFrames reads the clock back as frames: {1, 20, 0} is 3600 + 20 x 60 = 4800.
    EXPECT_EQ(clockFrames(player.sectionTimes[0]), 4800u);
    EXPECT_EQ(clockFrames(player.sectionStartClock), 4800u);

    // The next section is timed from where this one ended.
    player.level = 199;
    player.clock = {3, 0, 30};
    checkSections(player, game.sectionTimeLimit);
    EXPECT_EQ(player.section, 1);
    player.level = 201;
    checkSections(player, game.sectionTimeLimit);
    EXPECT_EQ(player.section, 2);
    // The second section runs from 4800 to {3, 0, 30} = 10830 frames.
    EXPECT_EQ(clockFrames(player.sectionTimes[1]), 10830u - 4800u);
}

TEST_F(MedalTest, SectionTimeJudgedAgainstTheLimit) {
    struct Case {
        uint32_t frames;
        uint8_t wantMedal;
        uint32_t wantLimit;
    };
    // A time below the limit of 5400 earns 3 and becomes the new limit for section 0. Up to 299
    // frames over earns 2, up to 599 over earns 1, and from 600 over earns nothing. Only section
    // 0's limit changes.
    const std::vector<Case> cases = {
        {5399, 3, 5399}, {5400, 2, 5400}, {5699, 2, 5400}, {5700, 1, 5400}, {5999, 1, 5400}, {6000, 0, 5400},
    };
    for (const Case& c : cases) {
        SetUp();
        player.level = 100;
        player.clock = clockOf(c.frames);
        checkSections(player, game.sectionTimeLimit);
        EXPECT_EQ(player.medalSectionTime, c.wantMedal) << c.frames;
        EXPECT_EQ(game.sectionTimeLimit[0], c.wantLimit) << c.frames;
        EXPECT_EQ(game.sectionTimeLimit[1], 5400u);
    }
}

TEST_F(MedalTest, GoldLowersTheLimitForTheRestOfTheRun) {
    player.level = 100;
    player.clock = clockOf(5000);
    checkSections(player, game.sectionTimeLimit);
    ASSERT_EQ(game.sectionTimeLimit[0], 5000u);

    // A restart keeps the lowered limit: 5100 frames is now Silver.
    player.state |= StateFlags::RestartRequest;
    updatePlayer(game, player);
    ASSERT_EQ(player.medalSectionTime, 0);
    player.level = 100;
    player.clock = clockOf(5100);
    checkSections(player, game.sectionTimeLimit);
    EXPECT_EQ(player.medalSectionTime, 2);
}

TEST_F(MedalTest, SlowerSectionNeverLowersTheMedal) {
    player.level = 100;
    player.clock = clockOf(5000);
    checkSections(player, game.sectionTimeLimit);
    player.level = 200;
    player.clock = clockOf(5000 + 9000);
    // The second section takes 9000 frames, far over the limit, yet the medal from the first stays
    // at 3.
    checkSections(player, game.sectionTimeLimit);
    EXPECT_EQ(player.section, 2);
    EXPECT_EQ(player.medalSectionTime, 3);
}

TEST_F(MedalTest, LastSectionEndsAtLevel999AndStaysCurrent) {
    player.section = 9;
    player.level = 998;
    player.clock = {20, 0, 0};
    player.sectionStartClock = {18, 0, 0};
    // Level 998 has not reached the last boundary, so nothing is recorded yet.
    checkSections(player, game.sectionTimeLimit);
    EXPECT_EQ(clockFrames(player.sectionTimes[9]), 0u);

    player.level = 1001;  // the uncapped level after the lock's advance
    // The last section is timed from its start clock: 20 minutes minus 18 is 7200 frames, past
    // every medal threshold. The section index stays at 9 rather than moving on.
    checkSections(player, game.sectionTimeLimit);
    EXPECT_EQ(player.section, 9);
    EXPECT_EQ(clockFrames(player.sectionTimes[9]), 7200u);
    EXPECT_EQ(player.medalSectionTime, 0);
    for (int s = 0; s < 9; ++s) EXPECT_EQ(clockFrames(player.sectionTimes[s]), 0u) << s;
}

TEST_F(MedalTest, SkillMedalAtTenTwentyAndThirtyFiveFourRowClears) {
    // Each skillStep counts one four-row clear, and the medal steps up at 10, 20 and 35.
    const std::vector<std::pair<int, uint8_t>> afterClears = {{9, 0}, {10, 1}, {19, 1}, {20, 2}, {34, 2}, {35, 3}, {40, 3}};
    int done = 0;
    for (const auto& [clears, want] : afterClears) {
        for (; done < clears; ++done) skillStep(player);
        EXPECT_EQ(player.medalSkill, want) << clears;
        EXPECT_EQ(player.quadCount, clears);
    }
}

TEST_F(MedalTest, ComboMedalAtChainsFourFiveAndSeven) {
    // Chains of 4, 5 and 7 give medals 1, 2 and 3. The final chain of 4 shows that the medal keeps
    // its best value.
    const std::vector<std::pair<uint8_t, uint8_t>> chainToMedal = {{1, 0}, {3, 0}, {4, 1}, {5, 2}, {6, 2}, {7, 3}, {8, 3}, {4, 3}};
    for (const auto& [chain, want] : chainToMedal) {
        comboStep(player, chain);
        EXPECT_EQ(player.medalCombo, want) << +chain;
    }
}

TEST_F(MedalTest, AllClearMedalCountsEmptyWellsUpToGold) {
    // A lock that leaves cells in the well earns nothing. Each empty-well lock raises the medal by
    // one, stopping at 3.
    player.filledCells = 4;
    allClearStep(player);
    EXPECT_EQ(player.medalAllClear, 0);
    player.filledCells = 0;
    for (int want : {1, 2, 3, 3}) {
        allClearStep(player);
        EXPECT_EQ(player.medalAllClear, want);
    }
}

TEST_F(MedalTest, RecoveryIsADescentFrom150To70Cells) {
    struct Lock {
        uint16_t filledCells;
        bool wantArmed;
        uint8_t wantCount;
        uint8_t wantMedal;
    };
    // A lock with 150 or more filled cells arms the medal. A later lock at 70 or fewer while armed
    // counts one recovery and disarms it. Counts 1, 2 and 4 give medals 1, 2 and 3, and once the
    // medal is 3 even 150 cells no longer arm it.
    const std::vector<Lock> locks = {
        {60, false, 0, 0},  {149, false, 0, 0}, {150, true, 0, 0},  {71, true, 0, 0},   {160, true, 0, 0},
        {70, false, 1, 1},  {60, false, 1, 1},  // the next recovery needs another climb
        {200, true, 1, 1},  {0, false, 2, 2},   {150, true, 2, 2},  {10, false, 3, 2},
        {150, true, 3, 2},  {10, false, 4, 3},  {150, false, 4, 3},  // Gold: nothing changes any more
    };
    for (size_t i = 0; i < locks.size(); ++i) {
        player.filledCells = locks[i].filledCells;
        recoveryStep(player);
        EXPECT_EQ((player.medalFlags & RecoveryArmed) != 0, locks[i].wantArmed) << "lock " << i;
        EXPECT_EQ(player.recoveryCount, locks[i].wantCount) << "lock " << i;
        EXPECT_EQ(player.medalRecovery, locks[i].wantMedal) << "lock " << i;
    }
}

// Locks pieces with the given rotation counts at the given level.
void lockPieces(PlayerState& player, uint16_t level, std::initializer_list<uint16_t> rotations) {
    player.level = level;
    for (uint16_t r : rotations) {
        // rotateStep takes the piece's rotation count at lock and must leave it at 0 for the next
        // piece.
        player.rotationCount = r;
        rotateStep(player);
        EXPECT_EQ(player.rotationCount, 0);
    }
}

TEST_F(MedalTest, RotateCountsAtMostFourTurnsPerPiece) {
    lockPieces(player, 10, {6, 0, 2});
    // 6 turns count as 4, so the sum is 4 + 0 + 2 = 6.
    EXPECT_EQ(player.rotateSum, 6);
    EXPECT_EQ(player.rotatePieces, 3);
}

TEST_F(MedalTest, RotateCheckpointJudgesTheAverageOfItsRange) {
    struct Case {
        uint16_t sumBefore;
        uint16_t piecesBefore;
        uint16_t lastRotations;
        uint8_t wantMedal;
    };
    // The checkpoint lock itself counts: average = (sum + last) * 10 / (pieces + 1).
    const std::vector<Case> cases = {
        {10, 9, 2, 1},  // 12 tenths exactly
        {10, 9, 1, 0},  // 11 tenths
        {0, 0, 6, 1},   // one piece with 4 counted
        {0, 0, 0, 0},
    };
    // Level 300 is the first checkpoint. (10 + 2) x 10 / (9 + 1) = 12 tenths earns medal 1, while
    // 11 tenths earns nothing. The counts are then cleared for the next range.
    for (const Case& c : cases) {
        SetUp();
        player.rotateSum = c.sumBefore;
        player.rotatePieces = c.piecesBefore;
        lockPieces(player, 300, {c.lastRotations});
        EXPECT_EQ(player.rotateStage, 1);
        EXPECT_EQ(player.medalRotate, c.wantMedal) << c.sumBefore << "+" << c.lastRotations;
        EXPECT_EQ(player.rotateSum, 0);
        EXPECT_EQ(player.rotatePieces, 0);
    }
}

TEST_F(MedalTest, RotateMedalTakesTheLastRangeThatQualified) {
    // Three pieces of 2 turns each average 20 tenths at the level 300 checkpoint, which earns
    // medal 1.
    lockPieces(player, 299, {2, 2});
    lockPieces(player, 300, {2});
    EXPECT_EQ(player.medalRotate, 1);
    // The range ending at level 700 averages 0, so stage 2 passes with the medal unchanged.
    lockPieces(player, 699, {0, 0});
    lockPieces(player, 700, {0});
    EXPECT_EQ(player.rotateStage, 2);
    EXPECT_EQ(player.medalRotate, 1);
    // One piece of 4 turns makes the range ending at 999 average 40 tenths, which lifts the medal
    // straight to 3.
    lockPieces(player, 999, {4});
    EXPECT_EQ(player.rotateStage, 3);
    EXPECT_EQ(player.medalRotate, 3);

    // At Gold the counts are only cleared.
    lockPieces(player, 999, {4});
    EXPECT_EQ(player.rotatePieces, 0);
    EXPECT_EQ(player.rotateSum, 0);
}

TEST_F(MedalTest, RotateSumStopsGrowingFrom3000) {
    player.rotateSum = 2999;
    lockPieces(player, 10, {4, 4});
    // The sum is below 3000 before the first piece, so its 4 turns are added. From 3003 on,
    // further turns are dropped, while pieces are still counted.
    EXPECT_EQ(player.rotateSum, 3003);
    EXPECT_EQ(player.rotatePieces, 2);
}

}  // namespace
