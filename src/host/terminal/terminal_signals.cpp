#include "host/terminal/terminal_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

constexpr int FatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGXCPU};
constexpr int NotedSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGWINCH, SIGCONT};
// Those that would end the process for no reason of the game's own: they end
// it as SIGTERM does. The real-time ones are added at run time.
constexpr int EndingSignals[] = {
    SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int StopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr size_t MaxRestoreBytes = 512;
// After the first request to end, the game has this long to give the terminal
// back and save; a terminal that stopped reading cannot hold it longer.
constexpr unsigned EndGraceSeconds = 2;
// An emergency restore waits at most this long for the terminal to read.
constexpr int64_t EmergencyWriteNs = 300'000'000;

std::atomic<int> firstSignal{0};
std::atomic<int> terminations{0};
std::atomic<bool> resized{false};
std::atomic<bool> continued{false};
std::atomic<bool> givenBack{false};
int wakePipe[2] = {-1, -1};

// The emergency restore; written by the main thread while no fatal signal can
// be running on it, read by the handler.
struct Restore {
    std::atomic<bool> armed{false};
    int fd = -1;
    char bytes[MaxRestoreBytes];
    size_t length = 0;
    size_t screenLength = 0;  // the part a stop writes
    bool hasMode = false;
    termios mode{};
} restore;

std::atomic<void (*)()> fatalHook{nullptr};
std::atomic<void (*)()> keyboardRestore{nullptr};

void restoreKeyboard() {
    if (void (*give)() = keyboardRestore.load()) give();
}

struct sigaction previous[NSIG];
alignas(16) char alternateStack[64 * 1024];
bool installed = false;

int64_t nowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Writes without ever blocking for long: the descriptor is made non-blocking
// for the while, and a terminal that does not read within the time loses the
// rest. Async-signal-safe.
void writeBounded(int fd, const char* bytes, size_t length) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const int64_t deadline = nowNs() + EmergencyWriteNs;
    while (length > 0) {
        ssize_t n = write(fd, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= static_cast<size_t>(n);
            continue;
        }
        const int64_t left = deadline - nowNs();
        if (n == 0 || (errno != EINTR && errno != EAGAIN) || left <= 0) break;
        pollfd out{fd, POLLOUT, 0};
        poll(&out, 1, static_cast<int>(left / 1'000'000) + 1);
    }
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags);
}

void writeAll(int fd, const char* bytes, size_t length) { writeBounded(fd, bytes, length); }

void wake() {
    const int saved = errno;
    char byte = 1;
    if (wakePipe[1] >= 0) (void)!write(wakePipe[1], &byte, 1);
    errno = saved;
}

// Async-signal-safe: bounded writes, tcsetattr and the hook. Never waits for
// the terminal to drain its output (TCSANOW): one that stopped reading would
// hold the process for ever.
void restoreNow() {
    restoreKeyboard();
    if (restore.armed.exchange(false)) {
        writeAll(restore.fd, restore.bytes, restore.length);
        if (restore.hasMode) {
            tcsetattr(restore.fd, TCSANOW, &restore.mode);
            tcflush(restore.fd, TCIFLUSH);
        }
    }
    if (void (*hook)() = fatalHook.exchange(nullptr)) hook();
}

void onFatal(int sig) {
    restoreNow();
    static const char message[] = "kova: stopped by a fatal signal\n";
    writeAll(STDERR_FILENO, message, sizeof message - 1);
    // The handler was reset to the default: the signal kills once we return.
    raise(sig);
}

// SIGHUP, SIGTERM and the other ending signals: the game ends at the end of
// the frame; a second request stops waiting for it.
void noteEnding(int sig) {
    int none = 0;
    if (firstSignal.compare_exchange_strong(none, sig)) alarm(EndGraceSeconds);  // the watchdog: its SIGALRM is a second request
    if (terminations.fetch_add(1) >= 1) {
        restoreNow();
        _exit(128 + firstSignal.load());
    }
}

void onNoted(int sig) {
    const int saved = errno;
    switch (sig) {
        case SIGINT:
        case SIGQUIT: break;  // Ctrl+C and Ctrl+\ reach the game as keys only: it goes on
        case SIGWINCH: resized = true; break;
        case SIGCONT: continued = true; break;
        default: noteEnding(sig); break;
    }
    wake();
    errno = saved;
}

bool inForeground(int fd) {
    const pid_t group = tcgetpgrp(fd);
    return group < 0 || group == getpgrp();  // no controlling terminal: nobody to share it with
}

// SIGTSTP, SIGTTIN, SIGTTOU: the terminal is given back (when it is still
// ours) for the time the process is stopped; the main thread takes it again
// once it runs on. The title and the saved modes of the game stay as they are.
void onStop(int sig) {
    const int saved = errno;
    restoreKeyboard();
    if (restore.armed.load() && restore.fd >= 0 && inForeground(restore.fd)) {
        writeAll(restore.fd, restore.bytes, restore.screenLength);
        if (restore.hasMode) tcsetattr(restore.fd, TCSANOW, &restore.mode);
        givenBack = true;
    }
    struct sigaction ours{}, original{};
    original.sa_handler = SIG_DFL;
    sigemptyset(&original.sa_mask);
    sigaction(sig, &original, &ours);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    raise(sig);  // stops here until SIGCONT (a group with no parent to continue it is not stopped)
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    sigaction(sig, &ours, nullptr);
    continued = true;
    wake();
    errno = saved;
}

void handle(int sig, void (*handler)(int), int flags) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(sig, &action, &previous[sig]);
}

}  // namespace

void installTerminalSignals() {
    if (installed) return;
    installed = true;
    if (wakePipe[0] < 0 && pipe(wakePipe) == 0) {
        for (int fd : wakePipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);  // a stack overflow can still restore the terminal
    for (int sig : FatalSignals) handle(sig, onFatal, SA_RESETHAND | SA_ONSTACK);
    for (int sig : NotedSignals) handle(sig, onNoted, SA_RESTART);
    for (int sig : EndingSignals) handle(sig, onNoted, SA_RESTART);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handle(sig, onNoted, SA_RESTART);
    for (int sig : StopSignals) handle(sig, onStop, SA_RESTART);
    // A write to a closed pipe or socket fails (EPIPE) instead of killing.
    handle(SIGPIPE, SIG_IGN, 0);
    // Past the file size limit a write fails (EFBIG) and the recorder stops,
    // instead of the signal killing the game.
    handle(SIGXFSZ, SIG_IGN, 0);
}

void removeTerminalSignals() {
    if (!installed) return;
    installed = false;
    for (int sig : FatalSignals) sigaction(sig, &previous[sig], nullptr);
    for (int sig : NotedSignals) sigaction(sig, &previous[sig], nullptr);
    for (int sig : EndingSignals) sigaction(sig, &previous[sig], nullptr);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaction(sig, &previous[sig], nullptr);
    for (int sig : StopSignals) sigaction(sig, &previous[sig], nullptr);
    sigaction(SIGPIPE, &previous[SIGPIPE], nullptr);
    sigaction(SIGXFSZ, &previous[SIGXFSZ], nullptr);
}



int terminationSignal() { return firstSignal.load(); }

int signalWakeFd() { return wakePipe[0]; }

void drainSignalWake() {
    char bytes[64];
    while (wakePipe[0] >= 0 && read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

bool takeResized() { return resized.exchange(false); }
bool takeContinued() { return continued.exchange(false); }
bool takeGivenBack() { return givenBack.exchange(false); }

void waitUntilForeground(int fd) {
    while (!inForeground(fd)) {
        raise(SIGTTOU);  // stopped until brought to the foreground
        if (!inForeground(fd)) poll(nullptr, 0, 200);  // a stop that was not carried out
    }
}

void setEmergencyRestore(int fd, const char* bytes, size_t length, const termios* mode, size_t screenLength) {
    restore.armed = false;
    restore.fd = fd;
    restore.length = length < MaxRestoreBytes ? length : MaxRestoreBytes;
    restore.screenLength = screenLength < restore.length ? screenLength : restore.length;
    std::memcpy(restore.bytes, bytes, restore.length);
    restore.hasMode = mode != nullptr;
    if (mode != nullptr) restore.mode = *mode;
    restore.armed = true;
}

void clearEmergencyRestore() {
    restore.armed = false;
    if (firstSignal.load() != 0) alarm(0);  // given back: the rest (saving) may take its time
}

void setFatalHook(void (*hook)()) { fatalHook = hook; }

void setKeyboardRestore(void (*restore)()) { keyboardRestore = restore; }
