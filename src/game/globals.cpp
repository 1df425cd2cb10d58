/*
 * Defines the game's global storage for two players, and resetGame, which restores every one of
 * those globals to the value its definition gives.
 */
#include "game/globals.h"

#include <cstring>

#include "fx/effects.h"
#include "render/cells.h"
#include "render/queue.h"

std::atomic<uint8_t> running{0};
uint8_t stepMode = 0;
uint32_t loopCounter = 0;
uint32_t startTick = 0;
ButtonBits heldButtons[2];
ButtonBits pressedButtons[2];
uint8_t downReleased[2];
uint8_t softDropFrames[2];
uint8_t dropRows[2];
FieldCell wellStorage[2 * WellCells];
uint32_t sectionTimeLimit[10] = {5400, 5400, 5400, 5400, 5400, 5400, 5400, 5400, 5400, 5400};
PlayerState players[2];

void resetGame() {
    running = 0;
    stepMode = 0;
    loopCounter = 0;
    startTick = 0;
    for (int p = 0; p < 2; ++p) {
        heldButtons[p] = pressedButtons[p] = 0;
        downReleased[p] = softDropFrames[p] = dropRows[p] = 0;
    }
    std::memset(wellStorage, 0, sizeof wellStorage);
    // Each of the ten section limits goes back to 5400, because a memset could only zero them.
    for (uint32_t& limit : sectionTimeLimit) limit = 5400;
    // The void* casts let memset clear the structs byte for byte, so every field, padding
    // included, ends as zero bytes.
    std::memset(static_cast<void*>(players), 0, sizeof players);
    std::memset(CellBuffer, 0, sizeof CellBuffer);
    std::memset(static_cast<void*>(&DrawQueue), 0, sizeof DrawQueue);
    std::memset(static_cast<void*>(ActorPool), 0, sizeof ActorPool);
    effectRngState = 0;
}
