/*
 * POSIX side of the records index. appendWhole opens with O_APPEND, loops write() until the text
 * is out, then fsyncs. openRegularFile opens without blocking, refuses anything but a regular
 * file, then hands the descriptor to stdio. replaceFile is a plain rename, and fileModifiedMs
 * reads the nanosecond change time. The one shared state is the process-wide SIGXFSZ disposition
 * that reportFileSizeLimitAsError sets.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/records_file.h"

bool appendWhole(const std::string& path, std::string_view text, std::string& error) {
    // O_NONBLOCK: a FIFO without a reader is refused at once, never waited on.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // The check runs on the opened descriptor, not the path, so it sees the very object that will
    // be written; O_CREAT alone would happily open an existing device or FIFO.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = path + ": cannot write: not a regular file (a pipe, a device or a socket)";
        close(fd);
        return false;
    }
    // One write places the whole line; a regular file writes it whole unless
    // the disk is full, and then the rest follows as a new, torn line's tail.
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno, so it is reported as ENOSPC, the usual cause on a
        // regular file.
        if (wrote <= 0) {
            error = path + ": cannot write: " + std::strerror(wrote < 0 ? errno : ENOSPC);
            close(fd);
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    const bool synced = fsync(fd) == 0;
    // errno is taken before close(), which may overwrite it.
    const int syncError = errno;
    close(fd);
    if (!synced) error = path + ": cannot write: " + std::strerror(syncError);
    return synced;
}

bool replaceFile(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

int64_t fileModifiedMs(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return 0;
    // Whole milliseconds, truncated: tv_sec 2 and tv_nsec 999999999 give 2999.
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

uint32_t currentProcessId() { return static_cast<uint32_t>(getpid()); }

std::FILE* openRegularFile(const std::string& path, int& openError, std::string& error) {
    openError = 0;
    // O_NONBLOCK: opening a FIFO without a writer returns at once.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        openError = errno;
        error = path + ": cannot open: " + std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // When fstat itself failed, info is still all zero, so S_ISDIR is false and the "not a
        // regular file" message is given.
        error = path + (S_ISDIR(info.st_mode) ? ": cannot read: it is a directory"
                                       : ": cannot read: not a regular file (a pipe, a device or a socket)");
        close(fd);
        return nullptr;
    }
    // O_NONBLOCK was needed only for the open itself; it is cleared so the stdio reads that follow
    // run in the usual mode.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "rb");
    // fdopen did not take the descriptor, so it is closed here; openError stays 0 because the open
    // itself succeeded.
    if (file == nullptr) {
        error = path + ": cannot open: " + std::strerror(errno);
        close(fd);
    }
    return file;
}

// The disposition holds for the whole process from here on, so every later write past the limit
// returns EFBIG instead.
void reportFileSizeLimitAsError() { signal(SIGXFSZ, SIG_IGN); }
