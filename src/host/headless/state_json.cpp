#include "host/headless/state_json.h"

#include "core/field/field.h"
#include "core/fx/effects.h"

namespace {

void writeClock(JsonWriter& json, const GameClock& clock) {
    json.beginArray();
    json.number(clock.minutes);
    json.number(clock.seconds);
    json.number(clock.frames);
    json.endArray();
}

void member(JsonWriter& json, const char* name, int64_t value) {
    json.key(name);
    json.number(value);
}

// Player 0's values after a frame's actors have run.
}  // namespace

void writeTrace(JsonWriter& json, const Game& game) {
    const PlayerState& p = game.players[0];
    json.beginObject();
    member(json, "frame", game.loopCounter);
    member(json, "phase", p.phase);
    member(json, "level", p.level);
    member(json, "score", p.score);
    member(json, "pieceShape", p.pieceShape);
    member(json, "nextShape", p.nextShape);
    member(json, "rotation", p.rotation);
    member(json, "col", fixedInt(p.posX));
    member(json, "row", fixedInt(p.posY));
    member(json, "lockTimer", p.lockTimer);
    member(json, "shiftCounter", p.shiftCounter);
    member(json, "state", p.state);
    json.key("clock");
    writeClock(json, p.clock);
    member(json, "combo", p.combo);
    member(json, "grade", p.grade);
    member(json, "internalGrade", p.internalGrade);
    member(json, "gradePoints", p.gradePoints);
    json.endObject();
    json.raw("\n");
}

namespace {

void writePlayer(JsonWriter& json, const PlayerState& p) {
    json.beginObject();
    member(json, "state", p.state);
    member(json, "mode", p.mode);
    member(json, "phase", p.phase);
    member(json, "phaseTimer", p.phaseTimer);
    member(json, "introStep", p.introStep);
    member(json, "introY", p.introY);
    member(json, "level", p.level);
    member(json, "score", p.score);
    member(json, "combo", p.combo);
    member(json, "prevCombo", p.prevCombo);
    member(json, "grade", p.grade);
    member(json, "internalGrade", p.internalGrade);
    member(json, "gradePoints", p.gradePoints);
    member(json, "gradeDecayTimer", p.gradeDecayTimer);
    member(json, "comboChain", p.comboChain);
    member(json, "section", p.section);
    json.key("sectionTimes");
    json.beginArray();
    for (const GameClock& time : p.sectionTimes) writeClock(json, time);
    json.endArray();
    json.key("sectionStartClock");
    writeClock(json, p.sectionStartClock);
    json.key("clock");
    writeClock(json, p.clock);
    member(json, "medalAllClear", p.medalAllClear);
    member(json, "medalSectionTime", p.medalSectionTime);
    member(json, "medalSkill", p.medalSkill);
    member(json, "medalRecovery", p.medalRecovery);
    member(json, "medalRotate", p.medalRotate);
    member(json, "medalCombo", p.medalCombo);
    member(json, "medalFlags", p.medalFlags);
    member(json, "quadCount", p.quadCount);
    member(json, "recoveryCount", p.recoveryCount);
    member(json, "rotateStage", p.rotateStage);
    member(json, "rotateSum", p.rotateSum);
    member(json, "rotatePieces", p.rotatePieces);
    member(json, "rotationCount", p.rotationCount);
    member(json, "activeFrames", p.activeFrames);
    member(json, "filledCells", p.filledCells);
    member(json, "lockTimer", p.lockTimer);
    member(json, "lockDelay", p.lockDelay);
    member(json, "shiftCounter", p.shiftCounter);
    member(json, "pieceShape", p.pieceShape);
    member(json, "nextShape", p.nextShape);
    member(json, "rotation", p.rotation);
    member(json, "posX", p.posX);
    member(json, "posY", p.posY);
    json.key("history");
    json.beginArray();
    for (uint8_t value : p.history) json.number(value);
    json.endArray();
    member(json, "rngState", p.rngState);
    member(json, "clearedRows", p.clearedRows);
    member(json, "downReleased", p.downReleased);
    member(json, "softDropFrames", p.softDropFrames);
    member(json, "dropRows", p.dropRows);
    json.endObject();
}

// Player 0's grid, floor first, as colour bytes.
void writeWell(JsonWriter& json, const PlayerState& p) {
    json.beginArray();
    for (int row = 0; row < WellRows; ++row) {
        json.beginArray();
        for (int column = 0; column < WellCols; ++column)
            json.number(cellAt(p, row, column).colour);
        json.endArray();
    }
    json.endArray();
}

void writeScreen(JsonWriter& json, const CellBuffer& cells) {
    json.key("screen");
    json.beginArray();
    char16_t line[ScreenCols];
    for (int row = 0; row < ScreenRows; ++row) {
        for (int column = 0; column < ScreenCols; ++column) line[column] = cells[row * ScreenCols + column].ch;
        json.string(line, ScreenCols);
    }
    json.endArray();
    json.key("attrs");
    json.beginArray();
    static constexpr char Hex[] = "0123456789abcdef";
    char hex[2 * ScreenCols];
    for (int row = 0; row < ScreenRows; ++row) {
        for (int column = 0; column < ScreenCols; ++column) {
            uint16_t attr = cells[row * ScreenCols + column].attr;
            hex[2 * column] = Hex[(attr >> 4) & 15];
            hex[2 * column + 1] = Hex[attr & 15];
        }
        json.string(std::string_view(hex, sizeof hex));
    }
    json.endArray();
}

}  // namespace

void writeDump(JsonWriter& json, const Game& game, const HeadlessResult& result) {
    json.beginObject();
    member(json, "frames", result.frames);
    json.key("end");
    json.string(runEndName(result.end));
    json.key("report");
    if (result.hasReport) json.string(result.report.data(), result.report.size());
    else json.null();
    member(json, "startTick", game.startTick);
    member(json, "effectRngState", game.effectRngState);
    member(json, "stepMode", result.stepMode ? 1 : 0);
    json.key("sectionTimeLimit");
    json.beginArray();
    for (uint32_t limit : game.sectionTimeLimit) json.number(limit);
    json.endArray();
    member(json, "liveActors", liveActorCount(game.actorPool));
    json.key("player");
    writePlayer(json, game.players[0]);
    json.key("well");
    writeWell(json, game.players[0]);
    writeScreen(json, game.cellBuffer);
    json.endObject();
    json.raw("\n");
}
