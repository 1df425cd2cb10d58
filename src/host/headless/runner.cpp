#include "host/headless/runner.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "field/field.h"
#include "fx/effects.h"
#include "game/globals.h"
#include "host/console_host.h"
#include "host/frame_loop.h"
#include "host/headless/headless_platform.h"
#include "host/headless/invariants.h"
#include "host/headless/json.h"
#include "render/cells.h"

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
void writeTrace(JsonWriter& json) {
    const PlayerState& p = players[0];
    json.beginObject();
    member(json, "frame", loopCounter);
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
    member(json, "downReleased", downReleased[p.index & 1]);
    member(json, "softDropFrames", softDropFrames[p.index & 1]);
    member(json, "dropRows", dropRows[p.index & 1]);
    json.endObject();
}

// Player 0's grid, floor first, as colour bytes.
void writeWell(JsonWriter& json) {
    const PlayerState& p = players[0];
    json.beginArray();
    for (int row = 0; row < WellRows; ++row) {
        json.beginArray();
        for (int column = 0; column < WellCols; ++column)
            json.number(cellAt(p, row, column).colour);
        json.endArray();
    }
    json.endArray();
}

void writeScreen(JsonWriter& json) {
    json.key("screen");
    json.beginArray();
    char16_t line[ScreenCols];
    for (int row = 0; row < ScreenRows; ++row) {
        for (int column = 0; column < ScreenCols; ++column) line[column] = CellBuffer[row * ScreenCols + column].ch;
        json.string(line, ScreenCols);
    }
    json.endArray();
    json.key("attrs");
    json.beginArray();
    static constexpr char Hex[] = "0123456789abcdef";
    char hex[2 * ScreenCols];
    for (int row = 0; row < ScreenRows; ++row) {
        for (int column = 0; column < ScreenCols; ++column) {
            uint16_t attr = CellBuffer[row * ScreenCols + column].attr;
            hex[2 * column] = Hex[(attr >> 4) & 15];
            hex[2 * column + 1] = Hex[attr & 15];
        }
        json.string(std::string_view(hex, sizeof hex));
    }
    json.endArray();
}

void writeDump(JsonWriter& json, const HeadlessResult& result) {
    json.beginObject();
    member(json, "frames", result.frames);
    json.key("end");
    json.string(runEndName(result.end));
    json.key("report");
    if (result.hasReport) json.string(result.report.data(), result.report.size());
    else json.null();
    member(json, "startTick", startTick);
    member(json, "effectRngState", effectRngState);
    member(json, "stepMode", stepMode);
    json.key("sectionTimeLimit");
    json.beginArray();
    for (uint32_t limit : sectionTimeLimit) json.number(limit);
    json.endArray();
    member(json, "liveActors", liveActorCount());
    json.key("player");
    writePlayer(json, players[0]);
    json.key("well");
    writeWell(json);
    writeScreen(json);
    json.endObject();
    json.raw("\n");
}

// Without --trace or --dump: the report, or how and when the run ended.
void writeSummary(JsonWriter& text, const HeadlessResult& result) {
    if (result.hasReport) {
        text.raw(result.report.data(), result.report.size());
        text.raw("\n");
        return;
    }
    std::string line = "kova: run ended by " + std::string(runEndName(result.end)) + " after " +
                       std::to_string(result.frames) + (result.frames == 1 ? " frame\n" : " frames\n");
    text.raw(line);
}

// Feeds the replay's frames to the platform and ends the run where the replay says.
class ReplayObserver final : public FrameObserver {
public:
    ReplayObserver(const Replay& replay, const HeadlessSettings& settings, HeadlessPlatform& platform)
        : replay_(replay), settings_(settings), platform_(platform), json_(settings.out) {}

    RunEnd end() const { return end_; }

    FrameInput nextInput() { return cursor_.next(); }

    void frameDone() override {
#ifdef KOVA_CHECK_INVARIANTS
        checkFrame();
#endif
        if (settings_.trace && settings_.out != nullptr) writeTrace(json_);
        if (settings_.afterFrame) settings_.afterFrame();
    }

    bool keepGoing() override {
        if (!settings_.frames && loopCounter >= replay_.totalFrames) {
            end_ = RunEnd::Script;
            return false;
        }
        if (settings_.frames && loopCounter >= *settings_.frames) {
            end_ = RunEnd::Frames;
            return false;
        }
        platform_.setFrameInput(nextInput());
        return true;
    }

private:
#ifdef KOVA_CHECK_INVARIANTS
    // A broken invariant stops the run at once, where it can be debugged.
    // The baseline is the game as its first frame set it up.
    void checkFrame() {
        if (!haveBaseline_) takeInvariantBaseline(baseline_);
        haveBaseline_ = true;
        char problem[160];
        if (checkInvariants(baseline_, problem, sizeof problem)) return;
        std::fprintf(stderr, "kova: invariant broken after frame %u: %s\n", loopCounter, problem);
        std::abort();
    }
    InvariantBaseline baseline_{};
    bool haveBaseline_ = false;
#endif
    const Replay& replay_;
    const HeadlessSettings& settings_;
    HeadlessPlatform& platform_;
    JsonWriter json_;
    ReplayCursor cursor_{replay_};
    RunEnd end_ = RunEnd::Script;
};

}  // namespace

FrameInput ReplayCursor::next() {
    if (run_ >= replay_.runs.size()) return FrameInput{};
    const ReplayRun& run = replay_.runs[run_];
    FrameInput input = run.input;
    if (usedInRun_ > 0) input.eventCount = 0;
    if (++usedInRun_ >= run.count) {
        ++run_;
        usedInRun_ = 0;
    }
    return input;
}

const char* runEndName(RunEnd end) {
    switch (end) {
    case RunEnd::GameOver: return "gameover";
    case RunEnd::Quit: return "quit";
    case RunEnd::Script: return "script";
    case RunEnd::Frames: return "frames";
    }
    return "unknown";
}

HeadlessResult runReplay(const Replay& replay, const HeadlessSettings& settings) {
    resetGame();
    HeadlessPlatform platform(settings.seed);
    ReplayObserver observer(replay, settings, platform);
    platform.setFrameInput(observer.nextInput());
    ConsoleHost host{};
    host.platform = &platform;
    LoopEnd loopEnd = runGame(host, &observer);

    HeadlessResult result{observer.end(), loopCounter, platform.hasReport(), {}};
    if (loopEnd == LoopEnd::GameOver) result.end = RunEnd::GameOver;
    if (loopEnd == LoopEnd::Quit) result.end = RunEnd::Quit;
    if (result.hasReport) result.report.assign(platform.reportText(), platform.reportLength());
    if (settings.out != nullptr) {
        JsonWriter json(settings.out);
        if (settings.dump) writeDump(json, result);
        else if (!settings.trace) writeSummary(json, result);
    }
    return result;
}

int runHeadless(const Options& options, std::FILE* out, std::FILE* err) {
    Replay replay;
    std::string error;
    if (!loadReplay(options.headlessFile, replay, error)) {
        std::fprintf(err, "kova: %s\n", error.c_str());
        return 2;
    }
    HeadlessSettings settings;
    settings.seed = options.seed ? *options.seed : replay.seed;
    settings.frames = options.frames;
    settings.trace = options.trace;
    settings.dump = options.dump;
    settings.out = out;
    runReplay(replay, settings);
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "kova: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
