#include "host/terminal/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

constexpr int FatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGXCPU};
constexpr int NotedSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGWINCH, SIGCONT};
constexpr size_t MaxRestoreBytes = 512;

std::atomic<ControlHandler> controlHandler{nullptr};
std::atomic<int64_t> firstTermination{-1};
std::atomic<int> terminations{0};
std::atomic<bool> resized{false};
std::atomic<bool> continued{false};
int wakePipe[2] = {-1, -1};

// The emergency restore; written by the main thread while no fatal signal can
// be running on it, read by the handler.
struct Restore {
    std::atomic<bool> armed{false};
    int fd = -1;
    char bytes[MaxRestoreBytes];
    size_t length = 0;
    bool hasMode = false;
    termios mode{};
} restore;

std::atomic<void (*)()> fatalHook{nullptr};

struct sigaction previous[64];
alignas(16) char alternateStack[64 * 1024];
bool installed = false;

void writeAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

void wake() {
    const int saved = errno;
    char byte = 1;
    if (wakePipe[1] >= 0) (void)!write(wakePipe[1], &byte, 1);
    errno = saved;
}

// Async-signal-safe: write, tcsetattr and the hook.
void restoreNow() {
    if (restore.armed.exchange(false)) {
        writeAll(restore.fd, restore.bytes, restore.length);
        if (restore.hasMode) tcsetattr(restore.fd, TCSAFLUSH, &restore.mode);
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

void onNoted(int sig) {
    const int saved = errno;
    uint32_t event = 0;
    bool hasEvent = true;
    switch (sig) {
        case SIGHUP: event = ControlEvent::Close; break;
        case SIGTERM: event = ControlEvent::Shutdown; break;
        case SIGINT: event = ControlEvent::CtrlC; break;
        case SIGQUIT: event = ControlEvent::CtrlBreak; break;
        case SIGWINCH: resized = true; hasEvent = false; break;
        default: continued = true; hasEvent = false; break;
    }
    if (sig == SIGHUP || sig == SIGTERM) {
        int64_t none = -1;
        firstTermination.compare_exchange_strong(none, event);
        if (terminations.fetch_add(1) >= 1) {  // asked twice: stop waiting for the frame
            restoreNow();
            _exit(128 + sig);
        }
    }
    if (hasEvent) {
        if (ControlHandler handler = controlHandler.load()) handler(event);
    }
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
    // Past the file size limit a write fails (EFBIG) and the recorder stops,
    // instead of the signal killing the game.
    handle(SIGXFSZ, SIG_IGN, 0);
}

void removeTerminalSignals() {
    if (!installed) return;
    installed = false;
    for (int sig : FatalSignals) sigaction(sig, &previous[sig], nullptr);
    for (int sig : NotedSignals) sigaction(sig, &previous[sig], nullptr);
    sigaction(SIGXFSZ, &previous[SIGXFSZ], nullptr);
}

void setSignalControlHandler(ControlHandler handler) { controlHandler = handler; }

int64_t terminationEvent() { return firstTermination.load(); }

int signalWakeFd() { return wakePipe[0]; }

void drainSignalWake() {
    char bytes[64];
    while (wakePipe[0] >= 0 && read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

bool takeResized() { return resized.exchange(false); }
bool takeContinued() { return continued.exchange(false); }

void setEmergencyRestore(int fd, const char* bytes, size_t length, const termios* mode) {
    restore.armed = false;
    restore.fd = fd;
    restore.length = length < MaxRestoreBytes ? length : MaxRestoreBytes;
    std::memcpy(restore.bytes, bytes, restore.length);
    restore.hasMode = mode != nullptr;
    if (mode != nullptr) restore.mode = *mode;
    restore.armed = true;
}

void clearEmergencyRestore() { restore.armed = false; }

void setFatalHook(void (*hook)()) { fatalHook = hook; }
