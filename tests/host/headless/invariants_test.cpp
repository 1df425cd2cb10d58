/*
 * Tests the headless invariant checker on the shared game after a short replay.
 * takeInvariantBaseline records the state after play. checkInvariants then enforces inclusive
 * upper limits on level, score, grade, clock and draw queue count. It also requires every wall
 * cell to keep attr 0 and colour 1, and player 1 and its well to match the baseline. On a break it
 * returns false and writes a one-line description into the caller's buffer, bounded by the size
 * passed.
 */
#include "host/headless/invariants.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/field/field.h"
#include "core/fx/effects.h"
#include "host/headless/runner.h"
#include "core/render/queue.h"
#include "support/shared_game.h"

namespace {

Game& theGame = kovatest::sharedGame();

// A game a few seconds in: both players created, pieces falling.
void playAWhile() {
    Replay replay;
    std::string error;
    // The replay has seed 7, 200 frames with no keys, then 30 frames with left held and 100 with
    // down held.
    ASSERT_TRUE(parseReplay("kova-replay 1\nseed 7\n200 -\n30 left\n100 down\n", "t", replay, error)) << error;
    runReplay(replay, HeadlessSettings{}, theGame);
}

TEST(Invariants, HoldDuringPlay) {
    playAWhile();
    InvariantBaseline baseline;
    takeInvariantBaseline(theGame, baseline);
    // The buffer starts empty, so a passing check that writes nothing prints an empty message.
    char problem[160] = "";
    EXPECT_TRUE(checkInvariants(theGame, baseline, problem, sizeof problem)) << problem;
    // The limits themselves are allowed.
    theGame.players[0].level = MaxLevel;
    theGame.players[0].score = MaxScore;
    theGame.players[0].grade = MaxGrade;
    theGame.players[0].clock = MaxClock;
    EXPECT_TRUE(checkInvariants(theGame, baseline, problem, sizeof problem)) << problem;
}

TEST(Invariants, EachBreakIsNamed) {
    struct Case {
        std::function<void()> breakIt;
        std::string message;
    };
    // A seconds field of 60 fails with the same "past 40:39:59" message as 40:40:00, even though
    // its minutes are only 1. A wall cell fails if either its attr or its colour changes, and the
    // message gives both values, as with attr 64 colour 1 at row 21 column 11.
    const std::vector<Case> cases = {
        {[] { theGame.players[0].level = 1000; }, "level is 1000, more than 999"},
        {[] { theGame.players[0].score = 1000000; }, "score is 1000000, more than 999999"},
        {[] { theGame.players[0].grade = 18; }, "grade is 18, more than 17"},
        {[] { theGame.players[0].clock = {40, 40, 0}; }, "clock is 40:40:00, past 40:39:59"},
        {[] { theGame.players[0].clock = {1, 60, 0}; }, "clock is 1:60:00, past 40:39:59"},
        {[] { theGame.drawQueue.count = DrawQueueSize + 1; }, "draw queue is 129, more than 128"},
        {[] { cellAt(theGame.players[0], 0, 5).colour = 0; }, "well 0 cell row 0 column 5 is attr 0 colour 0, not a wall"},
        {[] { cellAt(theGame.players[0], 21, 11).attr = 0x40; }, "well 0 cell row 21 column 11 is attr 64 colour 1, not a wall"},
        {[] { cellAt(theGame.players[1], 10, 0).colour = 3; }, "well 1 cell row 10 column 0 is attr 0 colour 3, not a wall"},
        {[] { cellAt(theGame.players[1], 10, 5).colour = 3; }, "well 1 changed"},
        {[] { theGame.players[1].score = 40; }, "player 1 changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Replaying before each break relies on runReplay starting the shared game over, so the
        // break from the case before is gone.
        playAWhile();
        InvariantBaseline baseline;
        // The baseline is taken after play but before the break, so the break is the only
        // difference the checker can see.
        takeInvariantBaseline(theGame, baseline);
        c.breakIt();
        char problem[160] = "";
        EXPECT_FALSE(checkInvariants(theGame, baseline, problem, sizeof problem));
        EXPECT_EQ(std::string(problem), c.message);
    }
}

}  // namespace
