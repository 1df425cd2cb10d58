#include "host/recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/recorder_file.h"

using namespace recorderFile;

namespace {

void noteError(ReplayRecorder& recorder) {
    if (recorder.writeError == 0) recorder.writeError = errno != 0 ? errno : EIO;
}

// The line of the run being counted, without allocating (the crash path uses it).
size_t runLine(const ReplayRecorder& recorder, char* line, size_t room) {
    if (recorder.run.count == 0) return 0;
    char digits[12];
    size_t n = sizeof digits;
    for (uint32_t count = recorder.run.count; count != 0; count /= 10) digits[--n] = static_cast<char>('0' + count % 10);
    size_t length = std::min(sizeof digits - n, room);
    std::memcpy(line, digits + n, length);
    size_t keys = std::min(recorder.runKeysLength, room - length);
    std::memcpy(line + length, recorder.runKeys, keys);
    return length + keys;
}

// A failed write: the file goes back to what the last whole write left (the
// closed runs and the provisional line after them). Writing over bytes the
// file already had needs no new space, so this works on a full disk too.
void stopRecording(ReplayRecorder& recorder) {
    noteError(recorder);
    if (!truncateTo(recorder.fd, recorder.committed)) return;
    if (!writeAt(recorder.fd, recorder.tail, recorder.tailLength, recorder.committed)) {
        recorder.tailLength = 0;
        recorder.tailFrames = 0;
        truncateTo(recorder.fd, recorder.committed);
    }
}

// Writes the closed runs for good and the open one provisionally after them.
// Safe on the crash path: writes and truncations only.
void writeOut(ReplayRecorder& recorder) {
    if (recorder.writeError != 0) return;
    const size_t length = recorder.buffered;
    recorder.buffered = 0;  // a crash during the write must not write these twice
    if (!writeAt(recorder.fd, recorder.buffer, length, recorder.committed)) return stopRecording(recorder);
    recorder.committed += static_cast<int64_t>(length);
    recorder.committedFrames += recorder.bufferedFrames;
    recorder.bufferedFrames = 0;
    recorder.tailLength = runLine(recorder, recorder.tail, sizeof recorder.tail);
    recorder.tailFrames = recorder.tailLength > 0 ? recorder.run.count : 0;
    if (!writeAt(recorder.fd, recorder.tail, recorder.tailLength, recorder.committed)) {
        recorder.tailLength = 0;  // not whole: the file ends with the closed runs
        recorder.tailFrames = 0;
        return stopRecording(recorder);
    }
    if (!truncateTo(recorder.fd, recorder.committed + static_cast<int64_t>(recorder.tailLength))) stopRecording(recorder);
}

// Lines are short (a count and at most 19 key names), far below the buffer's size.
void bufferText(ReplayRecorder& recorder, const std::string& text) {
    if (recorder.buffered + text.size() > sizeof recorder.buffer) writeOut(recorder);
    std::memcpy(recorder.buffer + recorder.buffered, text.data(), text.size());
    recorder.buffered += text.size();
}

void closeRun(ReplayRecorder& recorder) {
    if (recorder.run.count == 0) return;
    bufferText(recorder, formatReplayRun(recorder.run));  // may write out what was buffered before
    recorder.bufferedFrames += recorder.run.count;
    recorder.run.count = 0;
}

void startRun(ReplayRecorder& recorder, const FrameInput& input) {
    recorder.run = ReplayRun{1, input};
    std::string line = formatReplayRun(recorder.run);  // "1 KEYS\n"
    recorder.runKeysLength = std::min(line.size() - 1, sizeof recorder.runKeys);
    std::memcpy(recorder.runKeys, line.data() + 1, recorder.runKeysLength);
}

std::string describe(int error) { return std::strerror(error); }

uint64_t savedFrames(const ReplayRecorder& recorder) { return recorder.committedFrames + recorder.tailFrames; }

constexpr int FreeNameTries = 99;

// "dir/game.kova" -> "dir/game-2.kova"; without an extension "dir/game-2".
std::string freeName(const std::string& path, int n) {
    const size_t slash = path.find_last_of("/\\");
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot <= name) dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

bool replaceable(PathKind kind) { return kind == PathKind::Missing || kind == PathKind::File || kind == PathKind::Link; }

// Renames the finished temporary file into place: over the target only when
// forced and the target is still a file; else only where nothing is, the
// target or the first free name beside it. Where it went in `placed`; false
// with errno set when it stays where it is.
bool placeRecording(const ReplayRecorder& recorder, std::string& placed) {
    placed = recorder.path;
    if (recorder.force && replaceable(inspect(recorder.path))) return renameOver(recorder.tempPath, recorder.path);
    if (renameNew(recorder.tempPath, recorder.path)) return true;
    for (int n = 2; errno == EEXIST && n < 2 + FreeNameTries; ++n) {
        placed = freeName(recorder.path, n);
        if (renameNew(recorder.tempPath, placed)) return true;
    }
    return false;
}

}  // namespace

bool openRecording(ReplayRecorder& recorder, const std::string& path, bool force, std::string& error) {
    const PathKind kind = inspect(path);
    if (kind == PathKind::Directory) {
        error = path + ": is a directory";
        return false;
    }
    if (kind == PathKind::Other) {
        error = path + ": is not a regular file (a device, pipe or socket); it is never replaced, even with --force";
        return false;
    }
    if (kind != PathKind::Missing && !force) {
        error = path + ": already exists (add --force to replace it)";
        return false;
    }
    std::string tempPath;
    const int fd = createTemporary(path, tempPath);
    if (fd < 0) {
        error = path + ": cannot create: " + describe(errno);
        return false;
    }
    recorder.path = path;
    recorder.tempPath = tempPath;
    recorder.fd = fd;
    recorder.force = force;
    return true;
}

void recordFrame(ReplayRecorder& recorder, uint32_t seed, const FrameInput& input, int64_t now) {
    if (recorder.fd < 0) return;
    ++recorder.framesPlayed;
    if (recorder.writeError != 0) return;  // stopped; the game goes on
    if (!recorder.headerWritten) {
        bufferText(recorder, formatReplayHeader(seed));
        recorder.headerWritten = true;
        recorder.lastFlush = now;
    }
    if (!extendRun(recorder.run, input)) {
        closeRun(recorder);
        startRun(recorder, input);
    }
    if (now - recorder.lastFlush >= RecordingFlushNs) {
        writeOut(recorder);
        recorder.lastFlush = now;
    }
}

void discardRecording(ReplayRecorder& recorder) {
    if (recorder.fd < 0) return;
    closeFile(recorder.fd);
    recorder.fd = -1;
    removeFile(recorder.tempPath);
}

bool finishRecording(ReplayRecorder& recorder, uint32_t seed, std::string& error) {
    if (recorder.fd < 0) return true;
    if (!recorder.headerWritten) bufferText(recorder, formatReplayHeader(seed));
    recorder.headerWritten = true;
    closeRun(recorder);
    writeOut(recorder);
    const bool stopped = recorder.writeError != 0;
    if (!stopped && !syncFile(recorder.fd)) recorder.writeError = errno;
    if (!closeFile(recorder.fd) && recorder.writeError == 0) recorder.writeError = errno;
    recorder.fd = -1;
    // A recording stopped by a failed write is kept when it holds a frame.
    const bool keep = recorder.writeError == 0 || (stopped && recorder.committed > 0 && savedFrames(recorder) > 0);
    if (!keep) {
        removeFile(recorder.tempPath);
        error = recorder.path + ": cannot write the recording: " + describe(recorder.writeError) + "; nothing saved";
        return false;
    }
    const std::string held = stopped ? "the first " + std::to_string(savedFrames(recorder)) + " of " +
                                           std::to_string(recorder.framesPlayed) + " frames"
                                     : "the recording";
    std::string placed;
    if (!placeRecording(recorder, placed)) {
        recorder.savedPath = recorder.tempPath;
        error = recorder.path + ": cannot put the recording in place (" + describe(errno) + "); " + held +
                " is kept as " + recorder.tempPath;
        return false;
    }
    recorder.savedPath = placed;
    if (placed != recorder.path) {
        error = recorder.path + ": appeared during the game and is left as it is; " + held + " is saved as " + placed;
        return false;
    }
    if (!stopped) return true;
    error = recorder.path + ": recording stopped by a failed write (" + describe(recorder.writeError) +
            "); saved the first " + std::to_string(savedFrames(recorder)) + " of " +
            std::to_string(recorder.framesPlayed) + " frames";
    return false;
}

void rescueRecording(ReplayRecorder& recorder) {
    if (recorder.fd < 0) return;
    if (recorder.headerWritten) writeOut(recorder);
    closeFile(recorder.fd);
    recorder.fd = -1;
    // Without a header there is nothing worth keeping yet. A file that
    // appeared meanwhile is left alone, and so is the temporary file then.
    if (!recorder.headerWritten)
        removeFile(recorder.tempPath);
    else if (recorder.force)
        renameOver(recorder.tempPath, recorder.path);
    else
        renameNew(recorder.tempPath, recorder.path);
}
