// Game globals shared by the subsystems; fixed storage for the whole run.
#pragma once
#include <atomic>
#include <cstdint>

#include "game/player.h"

// The game's rule word: bit 0x01 enables the ending, grading and medal rules.
constexpr uint32_t RuleFlags = 1;

constexpr int WellRows = 22;
constexpr int WellCols = 12;
constexpr int WellCells = WellRows * WellCols;

// Written by the console control handler on another thread, so atomic.
extern std::atomic<uint8_t> running;
extern uint8_t stepMode;
extern uint32_t loopCounter;
extern uint32_t startTick;
extern ButtonBits heldButtons[2];
extern ButtonBits pressedButtons[2];
extern uint8_t downReleased[2];
extern uint8_t softDropFrames[2];
extern uint8_t dropRows[2];
extern FieldCell wellStorage[2 * WellCells];
extern uint32_t sectionTimeLimit[10];
extern PlayerState players[2];

// Puts every global of the game (players, wells, picture, queue, actors,
// random state) back to its program-start value. Used at start-up and by tests.
void resetGame();
