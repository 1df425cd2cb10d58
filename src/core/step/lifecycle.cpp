/*
 * Builds a player record from fixed starting values and a seed, and rebuilds it in place when a
 * restart is requested. createPlayer fills the record, clears the grading block, draws the first
 * next piece from the seeded randomizer and resets the grid. updatePlayer runs that on a fresh
 * record, carries the frame's input over from the old one and copies the result back. It then
 * hands a started player to the phase machine.
 */
#include "core/step/lifecycle.h"

#include <cstring>

#include "core/field/field.h"
#include "core/piece/piece.h"
#include "core/step/phase.h"

namespace {

void clearGradingRecord(PlayerState& player) {
    player.gradePoints = 0;
    player.internalGrade = 0;
    for (GameClock& t : player.sectionTimes) t = {0, 0, 0};
    player.sectionStartClock = {0, 0, 0};
    player.gradeDecayTimer = 0;
}

// The first next piece is never Z, S or O.
void drawFirstPiece(PlayerState& player, uint32_t startTick) {
    // Seeding here makes the first next piece depend only on startTick.
    player.rngState = startTick;
    uint8_t value = nextRandom(player);
    while (value == 1 || value == 2 || value == 5) value = nextRandom(player);
    player.history[0] = value;
    player.history[1] = 1;
    player.history[2] = 2;
    player.history[3] = 2;
    // Shapes sit 2 above the randomizer's values: value 0 becomes shape 2.
    player.nextShape = static_cast<uint8_t>(value + 2);
    if (player.mode & 0x40) player.nextFlags |= 0x02;
}

// The frame's buttons and the drop counters live on across a restart: they
// belong to the frame loop's sampling, not to the run that restarts.
void keepFrameInput(PlayerState& restarted, const PlayerState& before) {
    // deriveButtons has already set these for this frame before updatePlayer runs, so without the
    // copy a press on the restart frame would be lost.
    restarted.heldButtons = before.heldButtons;
    restarted.pressedButtons = before.pressedButtons;
    restarted.downReleased = before.downReleased;
    restarted.softDropFrames = before.softDropFrames;
    restarted.dropRows = before.dropRows;
}

}  // namespace

PlayerState& createPlayer(PlayerState& player, uint8_t opponent, uint8_t index, uint16_t mode, uint32_t state,
                          uint32_t startTick) {
    player.opponent = opponent;
    player.phaseTimer = 0;
    player.introY = 0;
    player.introStep = 0;
    player.state = state;
    player.index = index;
    player.mode = mode;
    player.level = 0;
    player.visibleRows = 20;
    player.visibleCols = 10;
    player.rows = WellRows;
    player.cols = WellCols;
    player.viewOffsetX = player.viewOffsetY = 0;
    player.rngState = 0;
    player.combo = 1;
    player.prevCombo = 0;
    player.score = 0;
    player.medalFlags = 0;
    player.medalAllClear = player.medalSectionTime = player.medalSkill = 0;
    player.medalRecovery = player.medalRotate = player.medalCombo = 0;
    player.quadCount = player.recoveryCount = player.rotateStage = player.comboChain = 0;
    player.filledCells = 0;
    player.lockTimer = 30;
    player.lockDelay = 30;
    player.shiftCounter = 0;
    player.clock = {0, 0, 0};
    player.phase = PhaseIntro;
    player.pieceFlags = 0;
    player.pieceShape = 2;
    player.nextFlags = 0;
    player.nextShape = 0;
    player.rotation = 0;
    player.posX = EntryX;
    player.posY = EntryY;
    player.grade = 0;
    player.clearedRows = 0;
    player.section = 0;
    player.rotateSum = player.rotatePieces = player.rotationCount = 0;
    player.activeFrames = 0;
    clearGradingRecord(player);
    // Clears a fixed set of run-state bits from the state passed in, GameOver, Locked, PieceShown
    // and NextShown among them. It keeps the rest, such as Started and the two restart bits, and
    // always shows the well.
    player.state = (player.state & ~0x401601E0u) | StateFlags::WellShown;
    drawFirstPiece(player, startTick);
    resetGrid(player);
    player.originX = index == 0 ? 110 : 430;
    player.originY = 390;
    return player;
}

PlayerState& copyPlayer(PlayerState& destination, const PlayerState& source) {
    destination = source;
    return destination;
}

void updatePlayer(Game& game, PlayerState& player) {
    if (player.state & StateFlags::RestartRequest) {
        // Reseeded from startTick, so a restarted player deals the same pieces again.
        PlayerState fresh{};
        createPlayer(fresh, player.opponent, player.index, player.mode, player.state, game.startTick);
        keepFrameInput(/*restarted=*/fresh, /*before=*/player);
        copyPlayer(player, fresh);
        // Clearing RestartRequest makes the rebuild happen once; Started is still set, so the
        // phase machine runs below in this same frame, starting from PhaseIntro.
        player.state = (player.state & ~StateFlags::RestartRequest) | StateFlags::NextShown;
    }
    if (player.state & StateFlags::Started) runPhaseMachine(game, player);
}
