// The recorder of host/terminal/replay_recorder.h on Windows files: the same
// promises (never replaces a file unless forced, a temporary file beside the
// target renamed into place, flushed at least once a second, a crash leaves
// what was recorded) with the C runtime's file descriptors and MoveFileExA.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/terminal/replay_recorder.h"

namespace {

constexpr int TempNameTries = 100;

bool writeAt(int fd, const char* bytes, size_t length, int64_t offset) {
    if (length == 0) return true;
    if (_lseeki64(fd, offset, SEEK_SET) != offset) return false;
    while (length > 0) {
        const unsigned chunk = static_cast<unsigned>(std::min<size_t>(length, 1u << 20));
        const int n = _write(fd, bytes, chunk);
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

void noteError(ReplayRecorder& recorder) {
    if (recorder.writeError == 0) recorder.writeError = errno != 0 ? errno : EIO;
}

int errnoOfLastError() {
    switch (GetLastError()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_DISK_FULL: return ENOSPC;
    default: return EIO;
    }
}

// The line of the run being counted, without allocating (the crash path uses it).
size_t runLine(const ReplayRecorder& recorder, char* line, size_t room) {
    if (recorder.run.count == 0) return 0;
    char digits[12];
    size_t n = sizeof digits;
    for (uint32_t count = recorder.run.count; count != 0; count /= 10) digits[--n] = static_cast<char>('0' + count % 10);
    const size_t length = std::min(sizeof digits - n, room);
    std::memcpy(line, digits + n, length);
    const size_t keys = std::min(recorder.runKeysLength, room - length);
    std::memcpy(line + length, recorder.runKeys, keys);
    return length + keys;
}

// Writes the closed runs for good and the open one provisionally after them.
void writeOut(ReplayRecorder& recorder) {
    const size_t length = recorder.buffered;
    recorder.buffered = 0;  // a crash during the write must not write these twice
    if (!writeAt(recorder.fd, recorder.buffer, length, recorder.committed)) noteError(recorder);
    recorder.committed += static_cast<int64_t>(length);
    char line[sizeof recorder.runKeys + 12];
    const size_t tail = runLine(recorder, line, sizeof line);
    if (!writeAt(recorder.fd, line, tail, recorder.committed)) noteError(recorder);
    if (_chsize_s(recorder.fd, recorder.committed + static_cast<int64_t>(tail)) != 0) noteError(recorder);
}

// Lines are short (a count and at most 19 key names), far below the buffer's size.
void append(ReplayRecorder& recorder, const std::string& text) {
    if (recorder.buffered + text.size() > sizeof recorder.buffer) writeOut(recorder);
    std::memcpy(recorder.buffer + recorder.buffered, text.data(), text.size());
    recorder.buffered += text.size();
}

void closeRun(ReplayRecorder& recorder) {
    if (recorder.run.count == 0) return;
    append(recorder, formatReplayRun(recorder.run));
    recorder.run.count = 0;
}

void startRun(ReplayRecorder& recorder, const FrameInput& input) {
    recorder.run = ReplayRun{1, input};
    const std::string line = formatReplayRun(recorder.run);  // "1 KEYS\n"
    recorder.runKeysLength = std::min(line.size() - 1, sizeof recorder.runKeys);
    std::memcpy(recorder.runKeys, line.data() + 1, recorder.runKeysLength);
}

// A new file beside `path` that no one else uses; -1 with errno set when none can be made.
int createTemporary(const std::string& path, std::string& tempPath) {
    const std::string stem = path + ".partial-" + std::to_string(GetCurrentProcessId()) + "-";
    for (int i = 0; i < TempNameTries; ++i) {
        tempPath = stem + std::to_string(i);
        const int fd = _open(tempPath.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                             _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

bool openRecording(ReplayRecorder& recorder, const std::string& path, bool force, std::string& error) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            error = path + ": is a directory";
            return false;
        }
        if (!force) {
            error = path + ": already exists (add --force to replace it)";
            return false;
        }
    }
    std::string tempPath;
    const int fd = createTemporary(path, tempPath);
    if (fd < 0) {
        error = path + ": cannot create: " + std::strerror(errno);
        return false;
    }
    recorder.path = path;
    recorder.tempPath = tempPath;
    recorder.fd = fd;
    return true;
}

void recordFrame(ReplayRecorder& recorder, uint32_t seed, const FrameInput& input, int64_t now) {
    if (recorder.fd < 0) return;
    if (!recorder.headerWritten) {
        append(recorder, formatReplayHeader(seed));
        recorder.headerWritten = true;
        recorder.lastFlush = now;
    }
    ReplayRun& run = recorder.run;
    // A frame with key events starts a run of its own: events belong to a run's first frame.
    if (run.count > 0 && run.count < MaxReplayCount && input.eventCount == 0 && input.keys == run.input.keys) {
        ++run.count;
    } else {
        closeRun(recorder);
        startRun(recorder, input);
    }
    if (now - recorder.lastFlush >= RecordingFlushNs) {
        writeOut(recorder);
        recorder.lastFlush = now;
    }
}

bool finishRecording(ReplayRecorder& recorder, uint32_t seed, std::string& error) {
    if (recorder.fd < 0) return true;
    if (!recorder.headerWritten) append(recorder, formatReplayHeader(seed));
    recorder.headerWritten = true;
    closeRun(recorder);
    writeOut(recorder);
    if (recorder.writeError == 0 && _commit(recorder.fd) != 0) recorder.writeError = errno;
    if (_close(recorder.fd) != 0 && recorder.writeError == 0) recorder.writeError = errno;
    recorder.fd = -1;
    if (recorder.writeError == 0 &&
        !MoveFileExA(recorder.tempPath.c_str(), recorder.path.c_str(), MOVEFILE_REPLACE_EXISTING))
        recorder.writeError = errnoOfLastError();
    if (recorder.writeError != 0) {
        DeleteFileA(recorder.tempPath.c_str());
        error = recorder.path + ": cannot write the recording: " + std::strerror(recorder.writeError);
        return false;
    }
    return true;
}

void rescueRecording(ReplayRecorder& recorder) {
    if (recorder.fd < 0) return;
    if (recorder.headerWritten) writeOut(recorder);
    _close(recorder.fd);
    recorder.fd = -1;
    // Without a header there is nothing worth keeping yet.
    if (recorder.headerWritten) MoveFileExA(recorder.tempPath.c_str(), recorder.path.c_str(), MOVEFILE_REPLACE_EXISTING);
    else DeleteFileA(recorder.tempPath.c_str());
}
