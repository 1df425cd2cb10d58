/*
 * Moves this process's stdin and stdout onto a pseudo-terminal and runs a reader thread on the
 * master side. The thread drains it into stream_, answers device-attributes queries and wakes
 * cut(). cut() sends a mark down the same stdout the program writes to, waits until the reader has
 * seen it, and returns what came before it.
 */
#include "bench/pty_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// A device-control string: ncurses never sends one, so it cannot occur in the game's output.
constexpr char Mark[] = "\x1bPkova-bench-mark\x1b\\";
constexpr size_t MarkLength = sizeof Mark - 1;
constexpr char AttributesQuery[] = "\x1b[c";
constexpr char AttributesAnswer[] = "\x1b[?62;22c";  // a VT220-class terminal

// Retries after EINTR and partial writes, and gives up without a report on any other failure.
void writeAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

}  // namespace

PtyCapture::PtyCapture(int cols, int rows, const char* term) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    // Flushed first so output buffered for the real stdout does not end up on the terminal.
    std::fflush(stdout);
    reportFd_ = dup(STDOUT_FILENO);
    savedIn_ = dup(STDIN_FILENO);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    setenv("TERM", term, 1);
    setenv("LC_ALL", "C.UTF-8", 1);  // the picture as UTF-8 sends it
    reader_ = std::thread([this] { readLoop(); });
}

PtyCapture::~PtyCapture() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    std::fflush(stdout);
    dup2(reportFd_, STDOUT_FILENO);
    dup2(savedIn_, STDIN_FILENO);
    // The slave is closed only after stdin and stdout are moved back, which leaves no descriptor
    // on it; the reader's read then fails and the thread ends.
    close(slave_);
    reader_.join();
    close(master_);
    close(reportFd_);
    close(savedIn_);
}

std::string PtyCapture::cut() {
    // Without this flush, buffered output would arrive after the mark and fall into the next
    // piece.
    std::fflush(stdout);
    writeAll(STDOUT_FILENO, Mark, MarkLength);
    std::unique_lock<std::mutex> lock(mutex_);
    size_t at = std::string::npos;
    // For a stream of "abc", the mark, then "de", this returns "abc" and keeps "de".
    marked_.wait(lock, [&] { return (at = stream_.find(Mark)) != std::string::npos; });
    std::string piece = stream_.substr(0, at);
    stream_.erase(0, at + MarkLength);
    scanned_ = stream_.size();
    return piece;
}

void PtyCapture::readLoop() {
    char buffer[65536];
    while (true) {
        pollfd fd{master_, POLLIN, 0};
        int ready = poll(&fd, 1, 20);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The thread stops only when a poll finds nothing after stopping_ is set, so pending
            // bytes are drained first.
            if (stopping_ && ready <= 0) return;
        }
        if (ready <= 0) continue;
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the slave side is closed
        std::lock_guard<std::mutex> lock(mutex_);
        stream_.append(buffer, static_cast<size_t>(n));
        answerQueries();
        marked_.notify_all();
    }
}

// Called with the lock held.
void PtyCapture::answerQueries() {
    // Starts two bytes back so that a query split across reads, such as "\x1b[" followed by "c",
    // is still found.
    const size_t from = scanned_ >= 2 ? scanned_ - 2 : 0;
    for (size_t at = stream_.find(AttributesQuery, from); at != std::string::npos;
         at = stream_.find(AttributesQuery, at + 1))
        writeAll(master_, AttributesAnswer, sizeof AttributesAnswer - 1);
    scanned_ = stream_.size();
}
