// The headless runner: plays a replay through the real frame loop with the
// headless platform, as fast as it can, and prints what was asked for.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "host/options.h"
#include "host/replay.h"

// How a run ended, in the order the end is tested.
enum class RunEnd { GameOver, Quit, Script, Frames };
// "gameover", "quit", "script", "frames".
const char* runEndName(RunEnd end);

// Walks a replay frame by frame: each run's keys in every one of its frames,
// its key events in the first of them only, nothing past the end.
class ReplayCursor {
public:
    explicit ReplayCursor(const Replay& replay) : replay_(replay) {}
    FrameInput next();

private:
    const Replay& replay_;
    size_t run_ = 0;
    uint32_t usedInRun_ = 0;
};

struct HeadlessSettings {
    uint32_t seed = 0;  // startTick
    std::optional<uint64_t> frames;  // end after this many frames instead of at the end of the replay
    bool trace = false;  // a JSON line per frame
    bool dump = false;  // a JSON line with the whole state at the end
    std::FILE* out = nullptr;  // where the output goes; none when null
    std::function<void()> afterFrame;  // called after each frame's actors (and trace line), for tests
};

struct HeadlessResult {
    RunEnd end;
    uint32_t frames;  // loopCounter at the end
    bool hasReport;
    std::u16string report;  // the game-over report text
};

// Resets the game and runs it in this process; the game globals keep the
// final state, so callers can inspect players[0], CellBuffer and the rest.
HeadlessResult runReplay(const Replay& replay, const HeadlessSettings& settings);
// kova --headless: loads the file, runs it, prints; returns the exit code.
int runHeadless(const Options& options, std::FILE* out, std::FILE* err);
