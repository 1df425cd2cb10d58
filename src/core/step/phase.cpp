/*
 * Drives one player's play through its phases each frame: a Ready and Go intro, then spawn, fall,
 * lock, an optional line clear, a delay and one next frame back to spawn, frozen once the ending
 * is entered. The enter functions set the phase, the shown-state bits and a timer taken from the
 * level, with tables from level 500 and short fixed values under the Late mode bit. The run
 * functions count that timer down. runPhaseMachine dispatches on the phase and then advances the
 * play clock, which sets Late after fifteen minutes.
 */
#include "core/step/phase.h"

#include <bit>

#include "core/data/sprites.h"
#include "core/data/timing.h"
#include "core/field/field.h"
#include "core/fx/effects.h"
#include "core/grade/grade.h"
#include "core/piece/piece.h"
#include "core/render/queue.h"

namespace {

constexpr GameClock ClockLimit = {40, 39, 59};
constexpr GameClock LateAfter = {15, 0, 0};

uint16_t cappedLevel(PlayerState& player) {
    // Writing the cap back keeps every table index level - 500 within 0 to 499.
    if (player.level > LevelCap) player.level = LevelCap;
    return player.level;
}

// Left or Right held charges the auto-repeat between pieces; neither resets it.
void chargeShift(PlayerState& player) {
    if (player.heldButtons & (BtnLeft | BtnRight))
        player.shiftCounter += 1;
    else
        player.shiftCounter = 0;
}

void runClock(PlayerState& player) {
    clockStep(player.clock);
    // The clock stops at 40:39:59, and Late is set from 15:00:01 on, since 15:00:00 still counts
    // as at most LateAfter.
    if (!clockAtMost(player.clock, ClockLimit)) player.clock = ClockLimit;
    if (!clockAtMost(player.clock, LateAfter)) player.mode |= ModeFlags::Late;
}

int16_t introStartY(const PlayerState& player) {
    return static_cast<int16_t>(player.originY - (player.rows / 2) * 16 - 58);
}

enum IntroDrawing { Growing, Holding, Shrinking };

void queueIntroText(DrawQueueStorage& queue, const PlayerState& player, const Sprite& sprite, IntroDrawing drawing) {
    uint8_t flags = drawing == Holding ? 16 : 17;
    int32_t scaleY = ScaleOne;
    if (drawing == Growing) scaleY = ScaleOne - player.phaseTimer * 0x1400;
    if (drawing == Shrinking) scaleY = player.phaseTimer * 0x1400 + 0x3800;
    queueSprite(queue, &sprite, player.originX, player.introY, 63, 0, 7, flags, ScaleOne, scaleY, NoPlayer);
}

enum IntroText { NoText, Ready, Go };

struct IntroStep {
    IntroText text;
    IntroDrawing drawing;
    uint16_t nextTimer;  // phaseTimer of the following step
    bool moves;          // introY += 5 while counting
};

// Traced through runIntro: Ready grows for 10 frames, holds 30 and shrinks 10, then Go grows 10,
// holds 30 and shrinks 10, so the intro lasts 100 frames before the spawn.
const IntroStep IntroSteps[7] = {
    {NoText, Growing, 0, false},
    {Ready, Growing, 30, true},
    {Ready, Holding, 10, false},
    {Ready, Shrinking, 10, true},
    {Go, Growing, 30, true},
    {Go, Holding, 10, false},
    {Go, Shrinking, 0, true},
};

const Sprite& introSprite(IntroText text) { return text == Go ? goSprite : readySprite; }

// The clear delay ran out and the rows fell: the spawn delay follows, or the
// ending once the last section is done.
void finishClear(PlayerState& player) {
    enterDelay(player, true);
    // This runs after enterDelay, so at the cap the delay is overridden: the phase becomes the
    // ending with its timer at zero, and Locked stays cleared.
    if ((player.mode & ModeFlags::Master) && EndingRules && player.level >= LevelCap) {
        player.level = LevelCap;
        player.phase = PhaseEnding;
        player.phaseTimer = 0;
    }
}

}  // namespace

void runPhaseMachine(Game& game, PlayerState& player) {
    // downReleased records that Down was let go since the last lock; enterLock sets it back to 0.
    if (!(player.heldButtons & BtnDown)) player.downReleased = 1;
    // The phase is taken before the switch, so the frame that ends the intro by entering
    // PhaseSpawn still skips the clock.
    uint8_t dispatched = player.phase;
    switch (dispatched) {
        case PhaseSpawn:
            if (spawnPiece(player) == SpawnResult::Entered) enterFall(player);
            break;
        case PhaseFall:
            player.activeFrames += 1;
            if (updateActivePiece(player)) enterLock(player);
            break;
        case PhaseLock:
            player.state &= ~StateFlags::PieceShown;
            lockPiece(player);
            checkLines(game, player);
            break;
        case PhaseClear:
            if (collapseRows(player)) finishClear(player);
            break;
        case PhaseDelay: runDelay(player); break;
        case PhaseIntro: runIntro(game.drawQueue, player); break;
        case PhaseNext: runNext(player); break;
        default: break;  // PhaseEnding: frozen
    }
    if (dispatched == PhaseIntro || (player.state & StateFlags::GameOver) || player.level >= LevelCap) return;
    runClock(player);
}

void enterFall(PlayerState& player) {
    player.state |= StateFlags::PieceShown;
    player.phase = PhaseFall;
    player.state |= StateFlags::ShadowShown;
    player.dropRows = 0;
    player.softDropFrames = 0;
    player.activeFrames = 0;
    uint16_t level = cappedLevel(player);
    // Below level 500, lockDelay keeps whatever value it had, 30 after createPlayer.
    if (level >= 500) player.lockDelay = lockDelayTable[level - 500];
    if (player.mode & ModeFlags::Late) {
        player.lockDelay = 15;
        player.lockTimer = 15;
    } else {
        player.lockTimer = static_cast<int8_t>(player.lockDelay);
    }
}

void enterLock(PlayerState& player) {
    player.phase = PhaseLock;
    player.downReleased = 0;
    player.state &= ~StateFlags::ShadowShown;
    player.state |= StateFlags::Locked;
}

void checkLines(Game& game, PlayerState& player) {
    const uint32_t mask = findFullRows(player);
    const int n = std::popcount(mask);
    uint32_t gain = scoreLines(player, n, game.sectionTimeLimit);
    // A burst reads its row, so the bursts start before the rows are emptied.
    int k = 0;
    // Only bits 1 to rows - 2 (1 to 20 for 22 rows) start bursts; k numbers them 0, 1, 2 upwards
    // from the lowest row.
    for (int r = 1; r <= player.rows - 2; ++r)
        if (mask & (1u << r)) spawnLineBurst(game.actorPool, player, r, k++);
    removeFullRows(player, mask);
    if (isWellEmpty(player)) {
        spawnAllClearBanner(game.actorPool, EffectClock{game.effectRngState, game.loopCounter}, player);
        // An all-clear quadruples the line score, so a gain of 100 adds 400.
        gain *= 4;
    }
    addScore(player, gain);
    if (mask != 0) {
        player.clearedRows = mask;
        enterClear(player);
    } else {
        enterDelay(player, false);
    }
    player.filledCells = countFilledCells(player);
    allClearStep(player);
    recoveryStep(player);
    rotateStep(player);
}

void enterClear(PlayerState& player) {
    player.phase = PhaseClear;
    uint16_t level = cappedLevel(player);
    // Example: at level 600 the clear lasts clearDelayTable[100] frames; the Late bit overrides
    // any level with 12.
    player.phaseTimer = level < 500 ? 40 : clearDelayTable[level - 500];
    if (player.mode & ModeFlags::Late) player.phaseTimer = 12;
}

void enterDelay(PlayerState& player, bool afterClear) {
    player.state &= ~StateFlags::Locked;
    player.phase = PhaseDelay;
    if (player.level < 500) {
        player.phaseTimer = 25;
    } else if (afterClear) {
        // After a clear, the spawn delay reuses the clear table, not spawnDelayTable.
        player.phaseTimer = clearDelayTable[cappedLevel(player) - 500];
    } else {
        // Without a clear the level is looked up as it stands (it is below 1000 here).
        player.phaseTimer = spawnDelayTable[(player.level > LevelCap ? LevelCap : player.level) - 500];
    }
    if (player.mode & ModeFlags::Late) player.phaseTimer = 12;
}

void runDelay(PlayerState& player) {
    player.phaseTimer -= 1;
    // With a timer of 25, frames 1 to 24 charge the shift and the 25th moves to PhaseNext without
    // charging.
    if (player.phaseTimer != 0) {
        chargeShift(player);
        return;
    }
    player.phase = PhaseNext;
    if (player.state & StateFlags::GameOver) return;
    // The spawn delay never carries the level across a section boundary.
    player.level += 1;
    uint16_t ceiling = sectionBoundary[player.section] - 1;
    // Example: if the section's boundary is 100, delays alone raise the level to 99 at most.
    if (player.level > ceiling) player.level = ceiling;
}

void runNext(PlayerState& player) {
    player.phase = PhaseSpawn;
    chargeShift(player);
}

void runIntro(DrawQueueStorage& queue, PlayerState& player) {
    // introStep 0 marks an intro not yet begun: the first frame sets step 1 with 10 frames and
    // places the text.
    if (player.introStep == 0) {
        player.introStep = 1;
        player.phaseTimer = 10;
        player.introY = introStartY(player);
    }
    const IntroStep& step = IntroSteps[player.introStep];
    queueIntroText(queue, player, introSprite(step.text), step.drawing);
    player.phaseTimer -= 1;
    if (player.phaseTimer == 0) {
        if (player.introStep == 6) {
            player.phase = PhaseSpawn;
        } else {
            player.introStep += 1;
            player.phaseTimer = step.nextTimer;
            if (player.introStep == 4) player.introY = introStartY(player);
        }
    } else if (step.moves) {
        // The text moves only on frames that do not end a step, so a 10-frame moving step shifts
        // it by 45.
        player.introY += 5;
    }
    chargeShift(player);
}
