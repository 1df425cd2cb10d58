// The recorder: writes a game played in a console or terminal as a "kova-replay 1" file,
// one frame at a time. Called by the backends' entries (open, finish), their frame
// observer (every frame), and by the fatal-signal hook (rescue).
//
// - It never replaces an existing file unless forced, and even forced only a
//   file or a symbolic link: devices, pipes and sockets are refused.
// - It writes to a temporary file beside the target and renames it into place
//   at the end, so the target is never half written. Unforced, that rename
//   never replaces anything: a file that appeared meanwhile (another game
//   recording to the same path) is left alone and the recording takes a free
//   name beside it. When no rename can be done, the temporary file stays and
//   the message names it.
// - What is recorded reaches the temporary file at least once a second: the
//   closed runs, then the run still being counted as a provisional last line
//   that the next write replaces. A crash renames what there is into place
//   (rescueRecording), so it still leaves a valid replay of the game so far.
// - A write that fails (disk full, file size limit) stops the recording, not the
//   game: the file is cut back to its last whole state and kept, and
//   finishRecording reports how many frames it holds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/replay.h"

constexpr int64_t RecordingFlushNs = 1'000'000'000;

struct ReplayRecorder {
    std::string path;
    std::string tempPath;
    int fd = -1;
    bool force = false;  // a file or link at `path` may be replaced at the end
    bool headerWritten = false;
    ReplayRun run{};  // the run being counted; count 0 when none
    char runKeys[160] = {};  // " KEYS\n" of that run, for the crash path
    size_t runKeysLength = 0;
    char buffer[16384] = {};  // closed runs not yet written
    size_t buffered = 0;
    uint64_t bufferedFrames = 0;  // frames of the closed runs in `buffer`
    int64_t committed = 0;  // bytes of the file that are final
    uint64_t committedFrames = 0;  // frames of those bytes
    char tail[sizeof runKeys + 12] = {};  // the provisional last line as written
    size_t tailLength = 0;
    uint64_t tailFrames = 0;
    uint64_t framesPlayed = 0;  // frames given to recordFrame
    int64_t lastFlush = 0;
    int writeError = 0;  // errno of the first failed write; nothing is written after it
    // Where finishRecording left the recording, even when it reports a
    // problem (a name beside the target, the temporary file); "" when nothing was kept.
    std::string savedPath;
};

// Checks the target and creates the temporary file; false with a message.
bool openRecording(ReplayRecorder& recorder, const std::string& path, bool force, std::string& error);
// Adds one frame (the first one also writes the header with `seed`).
void recordFrame(ReplayRecorder& recorder, uint32_t seed, const FrameInput& input, int64_t now);
// Writes the rest and renames the file into place; false with a message.
// `savedPath` then says where the recording is, and `writeError` whether it
// holds only the first part of the game.
bool finishRecording(ReplayRecorder& recorder, uint32_t seed, std::string& error);
// Closes and removes the file without saving anything (the game never started).
void discardRecording(ReplayRecorder& recorder);
// The crash path: async-signal-safe writes of what is recorded, then the
// rename; when that cannot be done the temporary file stays.
void rescueRecording(ReplayRecorder& recorder);
