// Fuzzes the replay parser, whole texts and the block reader, and checks that
// what it accepts stays within its limits and formats back to the same runs.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/replay.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void checkLimits(const Replay& replay) {
    check(replay.runs.size() <= MaxReplayRuns);
    check(replay.totalFrames <= MaxReplayFrames);
    uint64_t total = 0;
    for (const ReplayRun& run : replay.runs) {
        check(run.count >= 1 && run.count <= MaxReplayCount);
        check(run.input.eventCount <= MaxFrameEvents);
        total += run.count;
    }
    check(total == replay.totalFrames);
}

// What is accepted formats to text that parses to the same runs.
void checkRoundTrip(const Replay& replay) {
    std::string text = formatReplayHeader(replay.seed);
    for (const ReplayRun& run : replay.runs) text += formatReplayRun(run);
    Replay again;
    std::string error;
    check(parseReplay(text, "again", again, error));
    check(again.seed == replay.seed && again.runs.size() == replay.runs.size());
    for (size_t i = 0; i < replay.runs.size(); ++i) {
        const FrameInput& a = replay.runs[i].input;
        const FrameInput& b = again.runs[i].input;
        check(replay.runs[i].count == again.runs[i].count && a.keys == b.keys && a.eventCount == b.eventCount);
        for (int e = 0; e < a.eventCount; ++e) check(a.events[e] == b.events[e]);
    }
}

// The same bytes through loadReplay, which reads a file in blocks.
bool loadThroughFile(const std::string& text, Replay& replay, std::string& error) {
    static std::string path = "/dev/shm/kova-replay-fuzz-" + std::to_string(getpid());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    check(file != nullptr);
    check(std::fwrite(text.data(), 1, text.size(), file) == text.size());
    std::fclose(file);
    return loadReplay(path, replay, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Replay replay;
    std::string error;
    const bool ok = parseReplay(text, "fuzz", replay, error);
    check(ok == error.empty());
    if (ok) {
        checkLimits(replay);
        checkRoundTrip(replay);
    } else {
        check(error.rfind("fuzz:", 0) == 0 && error.find('\n') == std::string::npos);
    }
    Replay loaded;
    std::string loadError;
    const bool loadedOk = loadThroughFile(text, loaded, loadError);
    check(loadedOk == ok);  // the block reader agrees with the whole-text parser
    if (loadedOk) {
        check(loaded.totalFrames == replay.totalFrames && loaded.runs.size() == replay.runs.size());
    }
    return 0;
}
