// The headless runner: plays a replay through the real frame loop with the
// headless platform, as fast as it can, and prints what was asked for.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "core/step/game.h"
#include "host/headless/run_result.h"
#include "host/options.h"
#include "host/replay.h"

struct HeadlessSettings {
    uint32_t seed = 0;  // startTick
    std::optional<uint64_t> frames;  // end after this many frames instead of at the end of the replay
    bool trace = false;  // a JSON line per frame
    bool dump = false;  // a JSON line with the whole state at the end
    // Build every frame's picture, not only the one a dump shows; for callers
    // that look at the picture as the run goes (tests).
    bool everyPicture = false;
    std::FILE* out = nullptr;  // where the output goes; none when null
    std::function<void(const Game&)> afterFrame;  // called after each frame (and its trace line), for tests
    // Stop where the ending freezes the game: the result is then what the
    // rest of the replay would give (it stops without a quit, its frames all
    // run), without running them. For the records, which need no trace.
    bool stopAtEnding = false;
};

// Runs the replay in `game` from a new start; `game` keeps the final state.
HeadlessResult runReplay(const Replay& replay, const HeadlessSettings& settings, Game& game);
// kova --headless: loads the file, runs it, prints; returns the exit code.
int runHeadless(const Options& options, std::FILE* out, std::FILE* err);
