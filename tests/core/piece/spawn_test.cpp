/*
 * Tests piece choice and entry. nextRandom is pinned to a fixed raw sequence, drawPieceValue is
 * checked with its four-entry history filter, and freshGame picks the first piece. runPhaseMachine
 * is checked in PhaseSpawn, including buttons held on entry and topping out. Shapes here run 2 to
 * 8, and nextShape is the history value plus 2.
 */
#include <gtest/gtest.h>

#include "core/piece/piece.h"
#include "core/step/phase.h"
#include "support/game_fixture.h"

using namespace kovatest;

namespace {

TEST(Randomizer, GeneratorSequenceFromZero) {
    PlayerState p{};
    // From a zero-initialised PlayerState the generator must give exactly this sequence, so any
    // change to its step breaks this test.
    const uint8_t expected[10] = {5, 5, 3, 3, 1, 3, 1, 0, 4, 2};
    for (uint8_t v : expected) EXPECT_EQ(nextRandom(p), v);
}

// One filter case: the history before the draw, the value drawn, rngState after the draw, and the
// history after it.
struct HistoryCase {
    uint8_t history[4];
    uint8_t result;
    uint32_t state;
    uint8_t after[4];
};

TEST(Randomizer, HistoryFilter) {
    const HistoryCase cases[] = {
        // 5 rejected (the following 5 discarded), then 3 accepted.
        {{5, 6, 6, 6}, 3, 2802067423u, {3, 5, 6, 6}},
        // Five tested values in the history: the tenth value wins.
        {{5, 3, 1, 4}, 2, 551188310u, {2, 5, 3, 1}},
    };
    // Each case starts from a zeroed PlayerState, so the state is the same each run. The drawn
    // value goes to the front of the history and the last entry drops off, as {5,6,6,6} becoming
    // {3,5,6,6} shows.
    for (const HistoryCase& c : cases) {
        PlayerState p{};
        std::copy(std::begin(c.history), std::end(c.history), p.history);
        EXPECT_EQ(drawPieceValue(p), c.result);
        EXPECT_EQ(p.rngState, c.state);
        EXPECT_TRUE(std::equal(std::begin(c.after), std::end(c.after), p.history));
    }
}

TEST(Creation, FirstPieceIsNeverZSOAndHistoryIsFixed) {
    // The seeds include 0 and the largest uint32 value. Whatever the seed, the first value must be
    // 0, 3, 4 or 6, and the rest of the history must be reset to 1, 2, 2.
    for (uint32_t tick : {0u, 1u, 12345u, 0xFFFFFFFFu, 987654321u}) {
        Game game;
        PlayerState& p = freshGame(game, tick);
        uint8_t v = p.history[0];
        EXPECT_TRUE(v == 0 || v == 3 || v == 4 || v == 6) << tick;
        EXPECT_EQ(p.nextShape, v + 2);
        EXPECT_EQ(p.history[1], 1);
        EXPECT_EQ(p.history[2], 2);
        EXPECT_EQ(p.history[3], 2);
        EXPECT_EQ(game.players[1].nextShape, p.nextShape) << "same seed, same first piece";
    }
}

// Runs the spawn frame of a player whose next piece is `shape`.
PlayerState& spawnWith(Game& game, uint8_t shape, ButtonBits held) {
    // Sets only what spawn reads, the next shape, the phase and the held buttons, then runs one
    // step of the phase machine.
    PlayerState& p = freshGame(game);
    p.nextShape = shape;
    p.phase = PhaseSpawn;
    p.heldButtons = held;
    runPhaseMachine(game, p);
    return p;
}

TEST(Spawn, FallsToTheFloorInItsSpawnFrame) {
    // Every shape leaves the spawn step already in PhaseFall, at column 4 (0x40000 in 16.16) and
    // at the floor height for its shape. The lock timer is full at 30 and the piece and shadow are
    // shown.
    for (uint8_t shape = 2; shape <= 8; ++shape) {
        Game game;
        PlayerState& p = spawnWith(game, shape, 0);
        EXPECT_EQ(p.phase, PhaseFall);
        EXPECT_EQ(p.pieceShape, shape);
        EXPECT_EQ(p.posY, withInt(0xFFFF, shape == 2 ? 2 : 3)) << int(shape);
        EXPECT_EQ(p.posX, 0x40000);
        EXPECT_EQ(p.lockTimer, 30);
        EXPECT_TRUE(p.state & StateFlags::PieceShown);
        EXPECT_TRUE(p.state & StateFlags::ShadowShown);
    }
}

struct HeldRotationCase {
    ButtonBits held;
    uint8_t rotation;
};

TEST(Spawn, RotationHeldAtEntry) {
    // S held gives rotation 3, and A or D gives 1. A together with S also gives 1. A direction
    // button gives no rotation. rotationCount counts one rotation whenever one applies.
    const HeldRotationCase cases[] = {{BtnS, 3}, {BtnA, 1}, {BtnD, 1}, {BtnA | BtnS, 1}, {BtnLeft, 0}};
    for (const HeldRotationCase& c : cases) {
        Game game;
        PlayerState& p = spawnWith(game, 8, c.held);
        EXPECT_EQ(p.rotation, c.rotation) << int(c.held);
        EXPECT_EQ(p.rotationCount, c.rotation ? 1 : 0);
    }
}

TEST(Spawn, BlockedHeldRotationStaysFlatAndStillCounts) {
    Game game;
    PlayerState& p = freshGame(game);
    p.nextShape = 8;  // T: rotation 1 needs well cell (21, 5)
    cellAt(p, 21, 5).colour = 0x18;
    p.phase = PhaseSpawn;
    p.heldButtons = BtnA;
    runPhaseMachine(game, p);
    // The blocked rotation is not applied, yet it still counts, and the piece still enters.
    EXPECT_EQ(p.rotation, 0);
    EXPECT_EQ(p.rotationCount, 1);
    EXPECT_EQ(p.phase, PhaseFall);
}

TEST(Spawn, TopOutWritesThePieceAndEndsTheGame) {
    Game game;
    PlayerState& p = freshGame(game);
    p.nextShape = 7;  // O covers (20,5) (20,6) (19,5) (19,6)
    p.phase = PhaseSpawn;
    p.state |= StateFlags::PieceShown | StateFlags::ShadowShown;
    cellAt(p, 19, 5).colour = 0x13;
    runPhaseMachine(game, p);
    // Topping out sets GameOver, hides the piece and shadow, and leaves the phase at PhaseSpawn.
    // It also writes the piece's four cells, overwriting the blocking cell at (19,5).
    EXPECT_TRUE(p.state & StateFlags::GameOver);
    EXPECT_FALSE(p.state & (StateFlags::PieceShown | StateFlags::ShadowShown));
    EXPECT_EQ(p.phase, PhaseSpawn);
    for (auto [r, c] : {std::pair{20, 5}, {20, 6}, {19, 5}, {19, 6}}) EXPECT_EQ(cellAt(p, r, c).colour, 0xA7);
}

TEST(Spawn, HeldRotationThatFitsSurvivesABlockedEntry) {
    Game game;
    PlayerState& p = freshGame(game);
    p.nextShape = 2;  // flat I needs row 20, columns 4-7; upright I (rotation 1) column 6, rows 18-21
    cellAt(p, 20, 4).colour = 0x13;
    p.heldButtons = BtnD;
    // spawnPiece is called directly. The flat entry is blocked, but the held rotation fits, so the
    // piece enters upright with no game over.
    EXPECT_EQ(spawnPiece(p), SpawnResult::Entered);
    EXPECT_FALSE(p.state & StateFlags::GameOver);
    EXPECT_EQ(p.rotation, 1);
}

}  // namespace
