// The game's invariants, checked after every frame of a soak run: what must
// hold however long the game runs, so a slow corruption shows at its frame.
// Used by the headless runner in builds with KOVA_CHECK_INVARIANTS defined.
#pragma once
#include <cstddef>

#include "core/step/game.h"

// The game as start-up left it: player 1 and its well are never played.
struct InvariantBaseline {
    PlayerState player1;
};

// The limits (ten hours of play stay inside them).
constexpr uint16_t MaxLevel = LevelCap;
constexpr uint32_t MaxScore = 999999;
constexpr uint16_t MaxGrade = 17;
constexpr GameClock MaxClock = {40, 39, 59};

// Takes the baseline from the game; call after the first frame.
void takeInvariantBaseline(const Game& game, InvariantBaseline& baseline);
// Checks the game; false with a one-line message (no newline) in `problem`.
// Does not allocate.
bool checkInvariants(const Game& game, const InvariantBaseline& baseline, char* problem, size_t room);
