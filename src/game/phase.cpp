/*
 * Runs one player's phase machine each frame: runPhaseMachine dispatches on the current phase to
 * spawn, fall, lock with line check, clear, delay, intro or next, then advances the game clock.
 * The enter functions set the new phase and its timer from the level, with fixed timers below 500
 * and table lookups from 500 on. A delay that runs out leads to Next, and Next leads to Spawn one
 * frame later. The intro shows its Ready and Go steps, then hands over to Spawn.
 */
#include "game/phase.h"

#include "data/sprites.h"
#include "data/timing.h"
#include "field/field.h"
#include "game/globals.h"
#include "piece/piece.h"
#include "render/queue.h"

namespace {

// The clock is clamped to ClockLimit, and passing LateAfter sets the Late mode, which makes the
// enter functions use short fixed timers.
constexpr GameClock ClockLimit = {40, 39, 59};
constexpr GameClock LateAfter = {15, 0, 0};

// This writes the cap back into player.level, so every later lookup at level - 500 stays within 0
// to 499.
uint16_t cappedLevel(PlayerState& player) {
    if (player.level > 999) player.level = 999;
    return player.level;
}

// Left or Right held charges the auto-repeat between pieces; neither resets it.
void chargeShift(PlayerState& player) {
    if (heldButtons[player.index] & (BtnLeft | BtnRight))
        player.shiftCounter += 1;
    else
        player.shiftCounter = 0;
}

// Late is set here but never cleared, so once the clock has passed LateAfter it stays on for the
// rest of the game.
void runClock(PlayerState& player) {
    clockStep(player.clock);
    if (!clockAtMost(player.clock, ClockLimit)) player.clock = ClockLimit;
    if (!clockAtMost(player.clock, LateAfter)) player.mode |= ModeFlags::Late;
}

// With rows 22 and originY 300, the start is 300 - 11*16 - 58 = 66.
int16_t introStartY(const PlayerState& player) {
    return static_cast<int16_t>(player.originY - (player.rows / 2) * 16 - 58);
}

enum IntroDrawing { Growing, Holding, Shrinking };

// The scale is taken before runIntro decrements the timer. For Growing, timer 10 gives 0x3800 and
// timer 1 gives 0xEC00. For Shrinking, timer 10 gives 0x10000 and timer 1 gives 0x4C00.
void queueIntroText(PlayerState& player, const Sprite& sprite, IntroDrawing drawing) {
    uint8_t flags = drawing == Holding ? 16 : 17;
    int32_t scaleY = 0x10000;
    if (drawing == Growing) scaleY = 0x10000 - player.phaseTimer * 0x1400;
    if (drawing == Shrinking) scaleY = player.phaseTimer * 0x1400 + 0x3800;
    queueSprite(&sprite, player.originX, player.introY, 63, 0, 7, flags, 0x10000, scaleY, nullptr);
}

struct IntroStep {
    const Sprite* sprite;
    IntroDrawing drawing;
    uint16_t nextTimer;  // phaseTimer of the following step
    bool moves;          // introY += 5 while counting
};

// Step 0 is a placeholder that is never drawn, because runIntro moves to step 1 first. Ready grows
// for 10 frames, holds for 30 and shrinks for 10, and Go does the same, for 100 frames in all.
const IntroStep IntroSteps[7] = {
    {nullptr, Growing, 0, false},
    {&readySprite, Growing, 30, true},
    {&readySprite, Holding, 10, false},
    {&readySprite, Shrinking, 10, true},
    {&goSprite, Growing, 30, true},
    {&goSprite, Holding, 10, false},
    {&goSprite, Shrinking, 0, true},
};

}  // namespace

// The phase is kept in dispatched before the handler runs. On the frame where the intro ends and
// switches to Spawn, the clock is therefore still held back.
void runPhaseMachine(PlayerState& player) {
    if (!(heldButtons[player.index] & BtnDown)) downReleased[player.index] = 1;
    uint8_t dispatched = player.phase;
    switch (dispatched) {
        case PhaseSpawn: spawnPiece(player); break;
        case PhaseFall:
            player.activeFrames += 1;
            updateActivePiece(player);
            break;
        case PhaseLock:
            player.state &= ~StateFlags::PieceShown;
            lockPiece(player);
            checkLines(player);
            break;
        case PhaseClear: collapseRows(player); break;
        case PhaseDelay: runDelay(player); break;
        case PhaseIntro: runIntro(player); break;
        case PhaseNext: runNext(player); break;
        default: break;  // PhaseEnding: frozen
    }
    if (dispatched == PhaseIntro || (player.state & StateFlags::GameOver) || player.level >= 999) return;
    runClock(player);
}

void enterFall(PlayerState& player) {
    player.state |= StateFlags::PieceShown;
    player.phase = PhaseFall;
    player.state |= StateFlags::ShadowShown;
    dropRows[player.index] = 0;
    softDropFrames[player.index] = 0;
    player.activeFrames = 0;
    uint16_t level = cappedLevel(player);
    // Below level 500, lockDelay keeps whatever value it already had.
    if (level >= 500) player.lockDelay = lockDelayTable[level - 500];
    if (player.mode & ModeFlags::Late) {
        player.lockDelay = 15;
        player.lockTimer = 15;
    } else {
        player.lockTimer = static_cast<int8_t>(player.lockDelay);
    }
}

void enterClear(PlayerState& player) {
    player.phase = PhaseClear;
    uint16_t level = cappedLevel(player);
    // Below level 500 the clear lasts 40 frames, and Late cuts it to 12.
    player.phaseTimer = level < 500 ? 40 : clearDelayTable[level - 500];
    if (player.mode & ModeFlags::Late) player.phaseTimer = 12;
}

void enterDelay(PlayerState& player, bool afterClear) {
    player.state &= ~StateFlags::Locked;
    player.phase = PhaseDelay;
    if (player.level < 500) {
        player.phaseTimer = 25;
    } else if (afterClear) {
        player.phaseTimer = clearDelayTable[cappedLevel(player) - 500];
    } else {
        // Without a clear the level is looked up as it stands (it is below 1000 here).
        player.phaseTimer = spawnDelayTable[(player.level > 999 ? 999 : player.level) - 500];
    }
    if (player.mode & ModeFlags::Late) player.phaseTimer = 12;
}

void runDelay(PlayerState& player) {
    player.phaseTimer -= 1;
    if (player.phaseTimer != 0) {
        chargeShift(player);
        return;
    }
    player.phase = PhaseNext;
    if (player.state & StateFlags::GameOver) return;
    // The spawn delay never carries the level across a section boundary.
    player.level += 1;
    // For section 9 the ceiling is 998, so from this path the level never reaches 999.
    uint16_t ceiling = sectionBoundary[player.section] - 1;
    if (player.level > ceiling) player.level = ceiling;
}

// Next always lasts exactly one frame before Spawn.
void runNext(PlayerState& player) {
    player.phase = PhaseSpawn;
    chargeShift(player);
}

void runIntro(PlayerState& player) {
    // introStep 0 means the intro has not started, so the first frame sets up step 1 with a
    // 10-frame timer.
    if (player.introStep == 0) {
        player.introStep = 1;
        player.phaseTimer = 10;
        player.introY = introStartY(player);
    }
    const IntroStep& step = IntroSteps[player.introStep];
    queueIntroText(player, *step.sprite, step.drawing);
    player.phaseTimer -= 1;
    if (player.phaseTimer == 0) {
        if (player.introStep == 6) {
            player.phase = PhaseSpawn;
        } else {
            player.introStep += 1;
            player.phaseTimer = step.nextTimer;
            // Go starts again from the same height as Ready, because introY is reset here.
            if (player.introStep == 4) player.introY = introStartY(player);
        }
    } else if (step.moves) {
        // A moving step moves on every frame except its last. Step 1 therefore moves 9 times,
        // adding 45 to introY.
        player.introY += 5;
    }
    chargeShift(player);
}
