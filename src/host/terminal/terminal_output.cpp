/*
 * Opens a descriptor of the game's own on the terminal, closes it, and writes byte strings to it
 * whole; writeTerminal flushes what ncurses has buffered on the same stream before writing, so the
 * game's sequences land after it.
 */
#include "host/terminal/terminal_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

bool openTerminalOutput(TerminalOutput& output) {
    char name[256];
    int fd = -1;
    if (ttyname_r(STDOUT_FILENO, name, sizeof name) == 0) fd = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    // No name to open: a copy of standard output, numbered 3 or higher, closed on exec.
    if (fd < 0) fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return false;
    std::FILE* file = fdopen(fd, "w");
    if (file == nullptr) {
        close(fd);
        return false;
    }
    output.fd = fd;
    output.file = file;
    return true;
}

void closeTerminalOutput(TerminalOutput& output) {
    if (output.file != nullptr) std::fclose(output.file);  // closes fd too
    output = TerminalOutput{};
}

bool writeTerminalBytes(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // A non-blocking descriptor that is full waits here until writable instead of
            // spinning.
            pollfd out{fd, POLLOUT, 0};
            poll(&out, 1, -1);
        } else if (n == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

int terminalFd(const TerminalOutput& output) { return output.fd >= 0 ? output.fd : STDOUT_FILENO; }

void writeTerminal(const TerminalOutput& output, const std::string& bytes) {
    if (output.file != nullptr) std::fflush(output.file);
    writeTerminalBytes(terminalFd(output), bytes.data(), bytes.size());
}
