/*
 * Turns the game's state into one-line JSON through nlohmann ordered objects. traceLine keeps its
 * object in the TraceWriter between frames, so members keep their first order and only their
 * numbers change. dumpText builds a fresh object of the whole state: run facts, player 0's fields,
 * its well and the screen. Every number passes through n() as a signed 64-bit value, and both
 * results end with a newline.
 */
#include "host/headless/state_json.h"

#include <cstdint>

#include "core/field/field.h"
#include "core/fx/effects.h"
#include "host/json_text.h"
#include "host/utf8.h"

namespace {

// Every number is written as a signed 64-bit value, flags (bools) too: 0 or 1.
int64_t n(int64_t value) { return value; }

// [minutes, seconds, frames]
OrderedJson clockJson(const GameClock& clock) {
    // Three numbers in a fixed order: 1 minute, 5 seconds and 30 frames give [1,5,30].
    return OrderedJson::array({n(clock.minutes), n(clock.seconds), n(clock.frames)});
}

// The same into a value that may already hold a clock: then in place.
void setClock(OrderedJson& json, const GameClock& clock) {
    // On the first trace frame j["clock"] is a new null value whose size is 0, so the array is
    // built once; later frames overwrite its three slots.
    if (json.size() != 3) {
        json = clockJson(clock);
        return;
    }
    json[0] = n(clock.minutes);
    json[1] = n(clock.seconds);
    json[2] = n(clock.frames);
}

}  // namespace

// Player 0's values after a frame's actors have run.
const std::string& traceLine(TraceWriter& trace, const Game& game) {
    const PlayerState& p = game.players[0];
    OrderedJson& j = trace.value;
    // Assigning to an existing key keeps its place in the ordered object, so every line keeps the
    // member order of the first frame.
    j["frame"] = n(game.loopCounter);
    j["phase"] = n(p.phase);
    j["level"] = n(p.level);
    j["score"] = n(p.score);
    j["pieceShape"] = n(p.pieceShape);
    j["nextShape"] = n(p.nextShape);
    j["rotation"] = n(p.rotation);
    // The trace writes posX and posY through fixedInt, while the dump writes them as they are
    // stored.
    j["col"] = n(fixedInt(p.posX));
    j["row"] = n(fixedInt(p.posY));
    j["lockTimer"] = n(p.lockTimer);
    j["shiftCounter"] = n(p.shiftCounter);
    j["state"] = n(p.state);
    setClock(j["clock"], p.clock);
    j["combo"] = n(p.combo);
    j["grade"] = n(p.grade);
    j["internalGrade"] = n(p.internalGrade);
    j["gradePoints"] = n(p.gradePoints);
    // The buffer is cleared, not rebuilt, so it keeps its capacity from frame to frame.
    trace.line.clear();
    appendJson(trace.line, j);
    trace.line += '\n';
    return trace.line;
}

namespace {

OrderedJson playerJson(const PlayerState& p) {
    OrderedJson j = OrderedJson::object();
    j["state"] = n(p.state);
    j["mode"] = n(p.mode);
    j["phase"] = n(p.phase);
    j["phaseTimer"] = n(p.phaseTimer);
    j["introStep"] = n(p.introStep);
    j["introY"] = n(p.introY);
    j["level"] = n(p.level);
    j["score"] = n(p.score);
    j["combo"] = n(p.combo);
    j["prevCombo"] = n(p.prevCombo);
    j["grade"] = n(p.grade);
    j["internalGrade"] = n(p.internalGrade);
    j["gradePoints"] = n(p.gradePoints);
    j["gradeDecayTimer"] = n(p.gradeDecayTimer);
    j["comboChain"] = n(p.comboChain);
    j["section"] = n(p.section);
    // One [minutes, seconds, frames] array per section time, in the order p.sectionTimes holds
    // them.
    OrderedJson& sectionTimes = j["sectionTimes"] = OrderedJson::array();
    for (const GameClock& time : p.sectionTimes) sectionTimes.push_back(clockJson(time));
    j["sectionStartClock"] = clockJson(p.sectionStartClock);
    j["clock"] = clockJson(p.clock);
    j["medalAllClear"] = n(p.medalAllClear);
    j["medalSectionTime"] = n(p.medalSectionTime);
    j["medalSkill"] = n(p.medalSkill);
    j["medalRecovery"] = n(p.medalRecovery);
    j["medalRotate"] = n(p.medalRotate);
    j["medalCombo"] = n(p.medalCombo);
    j["medalFlags"] = n(p.medalFlags);
    j["quadCount"] = n(p.quadCount);
    j["recoveryCount"] = n(p.recoveryCount);
    j["rotateStage"] = n(p.rotateStage);
    j["rotateSum"] = n(p.rotateSum);
    j["rotatePieces"] = n(p.rotatePieces);
    j["rotationCount"] = n(p.rotationCount);
    j["activeFrames"] = n(p.activeFrames);
    j["filledCells"] = n(p.filledCells);
    j["lockTimer"] = n(p.lockTimer);
    j["lockDelay"] = n(p.lockDelay);
    j["shiftCounter"] = n(p.shiftCounter);
    j["pieceShape"] = n(p.pieceShape);
    j["nextShape"] = n(p.nextShape);
    j["rotation"] = n(p.rotation);
    j["posX"] = n(p.posX);
    j["posY"] = n(p.posY);
    OrderedJson& history = j["history"] = OrderedJson::array();
    // Each history byte is widened to a number, one per entry.
    for (uint8_t value : p.history) history.push_back(n(value));
    j["rngState"] = n(p.rngState);
    j["clearedRows"] = n(p.clearedRows);
    j["downReleased"] = n(p.downReleased);
    j["softDropFrames"] = n(p.softDropFrames);
    j["dropRows"] = n(p.dropRows);
    return j;
}

// Player 0's grid, floor first, as colour bytes.
OrderedJson wellJson(const PlayerState& p) {
    OrderedJson well = OrderedJson::array();
    // Row 0 is written first; each row is an array of WellCols colour numbers read through cellAt.
    for (int row = 0; row < WellRows; ++row) {
        OrderedJson& line = well.emplace_back(OrderedJson::array());
        for (int column = 0; column < WellCols; ++column) line.push_back(n(cellAt(p, row, column).colour));
    }
    return well;
}

// The picture: each row's characters as text, and its attributes as two hex digits a cell.
void addScreen(OrderedJson& j, const CellBuffer& cells) {
    OrderedJson& screen = j["screen"] = OrderedJson::array();
    char16_t line[ScreenCols];
    for (int row = 0; row < ScreenRows; ++row) {
        // The cell buffer is row-major: cell (row, column) sits at row * ScreenCols + column.
        for (int column = 0; column < ScreenCols; ++column) line[column] = cells[row * ScreenCols + column].ch;
        screen.push_back(utf8Of(line, ScreenCols));
    }
    OrderedJson& attrs = j["attrs"] = OrderedJson::array();
    static constexpr char Hex[] = "0123456789abcdef";
    // One buffer serves every row; push_back stores its own string, so overwriting the buffer for
    // the next row leaves earlier rows unchanged.
    std::string hex(2 * ScreenCols, ' ');
    for (int row = 0; row < ScreenRows; ++row) {
        for (int column = 0; column < ScreenCols; ++column) {
            const uint16_t attr = cells[row * ScreenCols + column].attr;
            // Only the low eight bits of each attribute are written: 0x1F becomes "1f".
            hex[2 * column] = Hex[(attr >> 4) & 15];
            hex[2 * column + 1] = Hex[attr & 15];
        }
        attrs.push_back(hex);
    }
}

}  // namespace

std::string dumpText(const Game& game, const HeadlessResult& result) {
    OrderedJson j = OrderedJson::object();
    j["frames"] = n(result.frames);
    j["end"] = runEndName(result.end);
    // Without a report the member is still written, as null, so every dump has it.
    if (result.hasReport) j["report"] = utf8Of(result.report.data(), result.report.size());
    else j["report"] = nullptr;
    j["startTick"] = n(game.startTick);
    j["effectRngState"] = n(game.effectRngState);
    // stepMode comes from the result, not the game, and is written as 0 or 1 like every flag.
    j["stepMode"] = n(result.stepMode ? 1 : 0);
    OrderedJson& limits = j["sectionTimeLimit"] = OrderedJson::array();
    for (uint32_t limit : game.sectionTimeLimit) limits.push_back(n(limit));
    j["liveActors"] = n(liveActorCount(game.actorPool));
    j["player"] = playerJson(game.players[0]);
    j["well"] = wellJson(game.players[0]);
    addScreen(j, game.cellBuffer);
    std::string text = jsonText(j);
    text += '\n';
    return text;
}
