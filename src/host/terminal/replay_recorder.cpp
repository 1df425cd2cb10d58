/*
 * Writes a replay recording: a header with the seed, then one line per run of identical frames.
 * The lines go into a temporary file beside the target, which is renamed onto it at the end.
 * openRecording must succeed first; recordFrame buffers lines and flushes whole runs at intervals.
 * finishRecording syncs, closes and renames, or deletes the file on any write error;
 * rescueRecording writes what it has and renames without reporting errors.
 */
#include "host/terminal/replay_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Retries on EINTR, advances past short writes, and returns false on a zero or failed write.
bool writeAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

void writeBuffered(ReplayRecorder& recorder) {
    size_t length = recorder.buffered;
    recorder.buffered = 0;  // a crash during the write must not write these twice
    if (!writeAll(recorder.fd, recorder.buffer, length) && recorder.writeError == 0)
        recorder.writeError = errno != 0 ? errno : EIO;
}

void append(ReplayRecorder& recorder, const std::string& text) {
    // Flushes first when the text would overflow the buffer; text larger than the whole buffer
    // then goes straight to the file, after the flush, so the order is kept.
    if (recorder.buffered + text.size() > sizeof recorder.buffer) writeBuffered(recorder);
    if (text.size() > sizeof recorder.buffer) {
        if (!writeAll(recorder.fd, text.data(), text.size()) && recorder.writeError == 0) recorder.writeError = errno;
        return;
    }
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
    std::string line = formatReplayRun(recorder.run);  // "1 KEYS\n"
    // Keeps the line without its leading count: from 1 KEYS and its newline, only the space, KEYS
    // and the newline remain. This lets rescueRecording prepend the run's current count.
    recorder.runKeysLength = std::min(line.size() - 1, sizeof recorder.runKeys);
    std::memcpy(recorder.runKeys, line.data() + 1, recorder.runKeysLength);
}

std::string describe(int error) { return std::strerror(error); }

}  // namespace

bool openRecording(ReplayRecorder& recorder, const std::string& path, bool force, std::string& error) {
    struct stat status{};
    if (lstat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            error = path + ": is a directory";
            return false;
        }
        if (!force) {
            error = path + ": already exists (add --force to replace it)";
            return false;
        }
    }
    std::vector<char> temp(path.begin(), path.end());
    const char suffix[] = ".partial-XXXXXX";
    // sizeof suffix counts the terminating NUL, so the vector ends as the C string mkstemp needs.
    temp.insert(temp.end(), suffix, suffix + sizeof suffix);
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = path + ": cannot create: " + describe(errno);
        return false;
    }
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);  // as an ordinary new file, not mkstemp's 0600
    recorder.path = path;
    recorder.tempPath = temp.data();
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
    // The run is closed before the flush, so the file on disk always ends at a complete line; the
    // next frame starts a new run even with the same keys.
    if (now - recorder.lastFlush >= RecordingFlushNs) {
        closeRun(recorder);
        writeBuffered(recorder);
        recorder.lastFlush = now;
    }
}

bool finishRecording(ReplayRecorder& recorder, uint32_t seed, std::string& error) {
    if (recorder.fd < 0) return true;
    if (!recorder.headerWritten) append(recorder, formatReplayHeader(seed));
    recorder.headerWritten = true;
    closeRun(recorder);
    writeBuffered(recorder);
    // A sync or close error is kept only when none came earlier, and the rename happens only with
    // no error, so the target name never gets a failed file.
    if (recorder.writeError == 0 && fsync(recorder.fd) != 0) recorder.writeError = errno;
    if (close(recorder.fd) != 0 && recorder.writeError == 0) recorder.writeError = errno;
    recorder.fd = -1;
    if (recorder.writeError == 0 && rename(recorder.tempPath.c_str(), recorder.path.c_str()) != 0)
        recorder.writeError = errno;
    if (recorder.writeError != 0) {
        unlink(recorder.tempPath.c_str());
        error = recorder.path + ": cannot write the recording: " + describe(recorder.writeError);
        return false;
    }
    return true;
}

void rescueRecording(ReplayRecorder& recorder) {
    if (recorder.fd < 0) return;
    const int fd = recorder.fd;
    recorder.fd = -1;
    if (!recorder.headerWritten) {  // nothing worth keeping yet
        close(fd);
        unlink(recorder.tempPath.c_str());
        return;
    }
    writeAll(fd, recorder.buffer, recorder.buffered);
    if (recorder.run.count > 0) {
        char digits[12];
        size_t n = sizeof digits;
        // Formats the count without a string. For example, 123 fills digits from the end as 3, 2,
        // 1, and n ends at 9.
        for (uint32_t count = recorder.run.count; count != 0 || n == sizeof digits; count /= 10)
            digits[--n] = static_cast<char>('0' + count % 10);
        writeAll(fd, digits + n, sizeof digits - n);
        writeAll(fd, recorder.runKeys, recorder.runKeysLength);
    }
    close(fd);
    rename(recorder.tempPath.c_str(), recorder.path.c_str());
}
