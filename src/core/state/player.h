// The player record: all state of one player, and its flag words.
#pragma once
#include <cstdint>

#include "core/state/clock.h"

// One cell of a well grid; six bytes, copied whole when rows move down.
struct FieldCell {
    uint8_t attr;
    uint8_t colour;  // bits 0-3 block kind, 4-6 flash counter, 7 CellFlash
    uint8_t shade;
    uint8_t item;
    uint16_t fadeTimer;
};
static_assert(sizeof(FieldCell) == 6);

constexpr uint8_t CellFlash = 0x80;

// The game's rule word: bit 0x01 enables the ending, grading and medal rules.
constexpr uint32_t RuleFlags = 1;
constexpr bool EndingRules = (RuleFlags & 0x01) != 0;

// Run-state bits (`state`).
namespace StateFlags {
constexpr uint32_t Started = 0x00000004;
constexpr uint32_t GameOver = 0x00000020;
constexpr uint32_t Locked = 0x00000080;
constexpr uint32_t RestartIntro = 0x00001000;
constexpr uint32_t RestartRequest = 0x00002000;
constexpr uint32_t ShadowShown = 0x00004000;
constexpr uint32_t WellShown = 0x00010000;
constexpr uint32_t PieceShown = 0x00020000;
constexpr uint32_t NextShown = 0x00040000;
}  // namespace StateFlags

// Mode bits (`mode`).
namespace ModeFlags {
constexpr uint16_t Master = 0x0002;
constexpr uint16_t MaxGravity = 0x0020;
constexpr uint16_t Late = 0x2000;
}  // namespace ModeFlags

// Phase codes.
enum : uint8_t {
    PhaseSpawn = 1,
    PhaseFall = 2,
    PhaseLock = 3,
    PhaseClear = 4,
    PhaseDelay = 5,
    PhaseIntro = 10,
    PhaseNext = 12,
    PhaseEnding = 13,
};

// Button bits (`ButtonBits`).
using ButtonBits = uint8_t;
constexpr ButtonBits BtnEnter = 0x01;
constexpr ButtonBits BtnD = 0x02;
constexpr ButtonBits BtnS = 0x04;
constexpr ButtonBits BtnA = 0x08;
constexpr ButtonBits BtnLeft = 0x10;
constexpr ButtonBits BtnRight = 0x20;
constexpr ButtonBits BtnDown = 0x40;
constexpr ButtonBits BtnUp = 0x80;

constexpr int WellRows = 22;
constexpr int WellCols = 12;
constexpr int WellCells = WellRows * WellCols;

// The highest level: the last section ends on it, and so does the game.
constexpr uint16_t LevelCap = 999;

// Everything of one player, its well and its frame's buttons included: no
// pointers, so a copy is a snapshot.
struct PlayerState {
    FieldCell cells[WellCells];  // the well grid, floor row first
    uint8_t visibleRows;
    uint8_t visibleCols;
    uint8_t rows;
    uint8_t cols;
    int16_t viewOffsetX;
    int16_t viewOffsetY;
    uint8_t opponent;  // index of the other player
    uint8_t introStep;
    uint16_t phaseTimer;
    int16_t introY;
    uint32_t state;
    uint16_t mode;
    uint8_t index;
    uint32_t rngState;
    int16_t originX;
    int16_t originY;
    uint16_t level;
    uint16_t combo;
    uint16_t prevCombo;
    uint32_t score;
    uint8_t medalFlags;  // bit 0x04: recoveryArmed
    uint8_t medalAllClear;
    uint8_t medalSectionTime;
    uint8_t medalSkill;
    uint8_t medalRecovery;
    uint8_t medalRotate;
    uint8_t medalCombo;
    uint8_t quadCount;
    uint8_t recoveryCount;
    uint8_t rotateStage;
    uint8_t comboChain;
    uint16_t filledCells;
    int8_t lockTimer;
    uint8_t lockDelay;
    uint8_t shiftCounter;
    GameClock clock;
    uint8_t phase;
    uint8_t pieceFlags;
    uint8_t pieceShape;
    uint8_t nextFlags;
    uint8_t nextShape;
    uint8_t rotation;
    int32_t posX;  // 16.16: column in the high half
    int32_t posY;  // 16.16: row in the high half
    uint8_t history[4];
    uint32_t clearedRows;
    uint16_t grade;
    uint16_t section;
    uint16_t rotateSum;
    uint16_t rotatePieces;
    uint16_t rotationCount;
    int16_t activeFrames;
    // The grading and section record, cleared as one block at creation.
    uint8_t gradePoints;
    uint8_t internalGrade;
    GameClock sectionTimes[10];
    GameClock sectionStartClock;
    uint8_t gradeDecayTimer;
    // The frame's buttons and the drop counters of the active piece.
    ButtonBits heldButtons;
    ButtonBits pressedButtons;
    uint8_t downReleased;
    uint8_t softDropFrames;
    uint8_t dropRows;
};

constexpr uint8_t RecoveryArmed = 0x04;

// Integer part of a 16.16 value, signed.
inline int16_t fixedInt(int32_t v) { return static_cast<int16_t>(v >> 16); }
// A 16.16 value with the integer part replaced and the fraction kept.
inline int32_t withInt(int32_t v, int16_t whole) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(whole)) << 16) | (static_cast<uint32_t>(v) & 0xFFFFu));
}
