// The console key source in the terminal platform, on a pseudo-terminal that
// a fake ioctl layer calls a virtual console: the keyboard goes to medium-raw
// mode when the game takes the terminal and back to its own mode on every
// way out: the game's end, an exception, a fatal signal, a second request to
// end, a stop. The child process runs the platform and reports each mode
// switch on a pipe; this test plays the terminal.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "host/bindings.h"
#include "host/terminal/console_keys.h"
#include "host/terminal/terminal_platform.h"
#include "host/terminal/terminal_signals.h"

namespace {

// The fake virtual console of the child: its mode, each switch written to the pipe.
int reportFd = -1;
int consoleMode = KeyboardMode::Unicode;
void report(char c) { (void)!write(reportFd, &c, 1); }
int getMode(int fd, int* mode) {
    if (fd != STDIN_FILENO) return -1;
    *mode = consoleMode;
    return 0;
}
int setMode(int, int mode) {
    consoleMode = mode;
    report(static_cast<char>('0' + mode));  // '2' medium-raw, '3' back to Unicode
    return 0;
}
int getRepeat(int, int* delayMs, int* periodMs) {
    *delayMs = 250;
    *periodMs = 33;
    return 0;
}
int flushInput(int fd) { return tcflush(fd, TCIFLUSH); }
constexpr ConsoleIoctls FakeConsole{getMode, setMode, getRepeat, flushInput};

enum class Way { End, Exception, Fatal, SecondTerm, Stop };

// The child: the platform with the console source; Left held shows as 'L',
// a key code that the terminal's settings would have changed as 'X'.
[[noreturn]] void runChild(Way way) {
    installTerminalSignals();
    const KeyBindings bindings = defaultBindings();
    try {
        TerminalPlatform terminal(1u, bindings);
        terminal.setConsoleIoctls(FakeConsole);
        terminal.setInputChoice(InputChoice::Console);
        if (!terminal.open()) _exit(3);
        if (way == Way::Stop) {
            raise(SIGTSTP);  // an orphaned group is not stopped: the handler runs on
            terminal.present(CellBuffer{}, GameSummary{});  // where the platform takes the keyboard again
        }
        report('O');
        if (way == Way::Exception) throw std::runtime_error("fault");
        if (way == Way::Fatal) raise(SIGSEGV);
        if (way == Way::SecondTerm) {
            raise(SIGTERM);
            raise(SIGTERM);
        }
        for (int frame = 0; frame < 600; ++frame) {  // 10 s at most
            const FrameSample sample = terminal.sample(false);
            terminal.present(CellBuffer{}, GameSummary{});
            if (sample.input.keys & BtnLeft) report('L');
            if (sample.input.keys & BtnEnter) report('E');  // code 28 arrived as code 28
            if (sample.input.eventCount > 0 && sample.input.events[0] == Vk::Escape) break;
            terminal.sleepUntil(terminal.now() + 16'000'000);
        }
        terminal.restoreTerminal();
        report('R');
    } catch (const std::exception&) {
        report('C');
    }
    _exit(0);
}

struct Outcome {
    std::string reports;
    int status;
};

// Starts the child on an 80x50 pseudo-terminal, answers its key queries,
// types `keys` once the console is taken, `more` once Left and Enter were
// seen held, and collects the reports.
Outcome play(Way way, const std::string& keys, const std::string& more) {
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 50;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        close(pipeFds[0]);
        reportFd = pipeFds[1];
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        runChild(way);
    }
    close(pipeFds[1]);
    Outcome outcome{"", -1};
    std::string screen;
    bool answered = false, typed = false, typedMore = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // generous: a loaded machine is slow to start
    while (std::chrono::steady_clock::now() < end) {
        pollfd fds[2] = {{master, POLLIN, 0}, {pipeFds[0], POLLIN, 0}};
        poll(fds, 2, 20);
        char block[4096];
        if (fds[0].revents & POLLIN) {
            const ssize_t n = read(master, block, sizeof block);
            if (n > 0) screen.append(block, static_cast<size_t>(n));
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = read(pipeFds[0], block, sizeof block);
            if (n > 0) outcome.reports.append(block, static_cast<size_t>(n));
        }
        if (!answered && screen.find("\x1b[c") != std::string::npos) {
            (void)!write(master, "\x1b[?62;22c", 9);
            answered = true;
        }
        if (!typed && outcome.reports.find('O') != std::string::npos) {
            (void)!write(master, keys.data(), keys.size());
            typed = true;
        }
        if (!typedMore && outcome.reports.find('L') != std::string::npos &&
            outcome.reports.find('E') != std::string::npos) {
            (void)!write(master, more.data(), more.size());
            typedMore = true;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            outcome.status = status;
            for (ssize_t n; (n = read(pipeFds[0], block, sizeof block)) > 0;)
                outcome.reports.append(block, static_cast<size_t>(n));
            break;
        }
    }
    if (outcome.status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(pipeFds[0]);
    close(master);
    return outcome;
}

// Medium-raw key codes: Left down, Enter down (28, which ICRNL or the quit
// character would change); then Enter up, Left up, Escape down.
const std::string Keys = "\x69\x1c";
const std::string More = "\x9c\xe9\x01";

TEST(ConsoleSource, TheKeyboardComesBackOnEveryWayOut) {
    const struct {
        const char* what;
        Way way;
        std::string keys;
        const char* reports;  // in order; 'L'/'E' repeat while held, so they are checked apart
        bool signaled;
        int code;
    } cases[] = {
        {"the game's end (Escape)", Way::End, Keys, "2O3R", false, 0},
        {"an exception", Way::Exception, "", "2O3C", false, 0},
        {"a fatal signal", Way::Fatal, "", "2O3", true, SIGSEGV},
        {"a second request to end", Way::SecondTerm, "", "2O3", false, 128 + SIGTERM},
        {"a stop, then on", Way::Stop, Keys, "232O3R", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = play(c.way, c.keys, More);
        std::string switches;
        for (char r : outcome.reports)
            if (r != 'L' && r != 'E') switches += r;
        EXPECT_EQ(switches, c.reports) << outcome.reports;
        if (c.signaled) {
            EXPECT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == c.code) << outcome.status;
        } else {
            EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == c.code) << outcome.status;
        }
        if (!c.keys.empty()) {
            EXPECT_NE(outcome.reports.find('L'), std::string::npos) << "Left down was not seen";
            EXPECT_NE(outcome.reports.find('E'), std::string::npos) << "Enter down was not seen";
        }
    }
}

}  // namespace
