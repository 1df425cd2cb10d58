// The "kova-replay 1" format: a seed and, per frame, the held keys and the
// console key events, run-length coded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/platform.h"

// Limits that keep a huge or hostile file from taking unbounded time or memory.
constexpr size_t MaxReplayLineLength = 4096;  // characters, without the newline
constexpr size_t MaxReplayFileSize = 64u << 20;  // bytes
constexpr uint32_t MaxReplayCount = 100000000;  // COUNT of one line
constexpr uint64_t MaxReplayFrames = 0xFFFFFFFFu;  // frames of the whole file (loopCounter is 32 bits)
constexpr size_t MaxReplayRuns = 1000000;  // frame lines

// `count` frames holding `input.keys`; the events occur in the first of them.
struct ReplayRun {
    uint32_t count;
    FrameInput input;
};

struct Replay {
    bool hasSeed = false;
    uint32_t seed = 0;
    std::vector<ReplayRun> runs;
    uint64_t totalFrames = 0;
};

// Walks a replay frame by frame: each run's keys in every one of its frames,
// its key events in the first of them only, nothing past the end.
class ReplayCursor {
public:
    explicit ReplayCursor(const Replay& replay) : replay_(&replay) {}
    FrameInput next();

private:
    const Replay* replay_;
    size_t run_ = 0;
    uint32_t usedInRun_ = 0;
};

// Parses a whole replay text; `name` is used in messages ("NAME:LINE: what").
bool parseReplay(const std::string& text, const std::string& name, Replay& replay, std::string& error);
// Reads a file ("-" is standard input) and parses it.
bool loadReplay(const std::string& path, Replay& replay, std::string& error);
// Adds a frame to the run it continues: one without key events (events
// belong to a run's first frame), holding the run's keys, while the run has
// room (a count of 0 is no run). False when the frame starts a run of its own.
// Every recorder merges frames by this, so their texts are the same.
bool extendRun(ReplayRun& run, const FrameInput& input);
// One "COUNT KEYS" line (with its newline) for a run.
std::string formatReplayRun(const ReplayRun& run);
// The header lines: "kova-replay 1" and "seed N".
std::string formatReplayHeader(uint32_t seed);
// A whole number from 0 to `max`: decimal digits, or 0x and hex digits when
// `allowHex`; no sign, no spaces. Shared by the replay format and the command line.
bool parseNumber(std::string_view text, bool allowHex, uint64_t max, uint64_t& value);
