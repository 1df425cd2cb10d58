// The kova binary on a pseudo-terminal, for the tests that play the terminal:
// they answer the key-protocol query, type key sequences, send signals and
// read what the game writes.
#pragma once
#include <gtest/gtest.h>

#include <poll.h>
#ifdef __APPLE__
#include <util.h>
#else
#include <pty.h>
#endif
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace pty_game {

using namespace std::chrono_literals;

constexpr const char* KittyQuery = "\x1b[?u\x1b[c";
constexpr const char* KittyPush = "\x1b[>11u";
constexpr const char* KittyPop = "\x1b[<u";
constexpr const char* KittyAnswer = "\x1b[?0u\x1b[?62;22c";
constexpr const char* PlainAnswer = "\x1b[?62;22c";  // device attributes only
constexpr const char* LeaveAlternateScreen = "\x1b[?1049l";  // xterm-256color's rmcup
constexpr const char* TitlePop = "\x1b[23;0t";
constexpr const char* EnterAlternateScreen = "\x1b[?1049h";
constexpr const char* ShowCursor = "\x1b[?25h";
constexpr const char* HideCursor = "\x1b[?25l";

// The terminal given back, from what the game wrote after `from` and the modes
// it left: key flags popped (when `kitty` pushed them) while still on the
// alternate screen, then the main screen, the cursor shown, the title popped;
// echo, line mode and signals on.
inline void expectRestored(const std::string& output, size_t from, const termios& mode, bool kitty = true) {
    const std::string tail = output.substr(from);
    const size_t pop = tail.find(KittyPop), leave = tail.rfind(LeaveAlternateScreen), title = tail.rfind(TitlePop);
    ASSERT_NE(leave, std::string::npos) << "still on the alternate screen";
    ASSERT_NE(title, std::string::npos) << "title not popped";
    if (kitty) {
        ASSERT_NE(pop, std::string::npos) << "key protocol not popped";
        EXPECT_LT(pop, leave) << "key flags popped after leaving the alternate screen";
    } else {
        EXPECT_EQ(output.find(KittyPop), std::string::npos) << "popped flags that were never pushed";
    }
    EXPECT_LT(leave, title);
    const size_t enter = tail.rfind(EnterAlternateScreen);
    EXPECT_TRUE(enter == std::string::npos || enter < leave) << "back on the alternate screen at the end";
    const size_t shown = tail.rfind(ShowCursor), hidden = tail.rfind(HideCursor);
    ASSERT_NE(shown, std::string::npos) << "cursor not shown";
    EXPECT_TRUE(hidden == std::string::npos || hidden < shown) << "cursor hidden at the end";
    EXPECT_TRUE(mode.c_lflag & ECHO);
    EXPECT_TRUE(mode.c_lflag & ICANON);
    EXPECT_TRUE(mode.c_lflag & ISIG);
}

// A terminal of 80x50 with kova running in it.
class PtyGame {
public:
    // `prepare` runs in the child just before kova starts (limits, signal mask).
    explicit PtyGame(const std::vector<std::string>& arguments, void (*prepare)() = nullptr, int cols = 80,
                     int rows = 50, const char* locale = "C.UTF-8") {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(cols);
        size.ws_row = static_cast<unsigned short>(rows);
        // The player's own folders (kept games, key bindings) are never touched.
        char home[] = "/tmp/kova-pty-XXXXXX";
        if (mkdtemp(home) != nullptr) home_ = home;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (!home_.empty()) {
                setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
                setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
            }
            rlimit noCore{0, 0};  // the fatal-signal cases need no core files
            setrlimit(RLIMIT_CORE, &noCore);
            setenv("TERM", "xterm-256color", 1);
            setenv("LC_ALL", locale, 1);
            unsetenv("WINDOWID");  // no X keyboard: the key source is the terminal's own
            unsetenv("DISPLAY");   // nor one found from the parent processes' windows
            if (prepare != nullptr) prepare();
            std::vector<char*> argv{const_cast<char*>(KOVA_BINARY)};
            for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(KOVA_BINARY, argv.data());
            _exit(127);
        }
    }

    ~PtyGame() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        std::error_code ignored;
        if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
    }

    // XDG_DATA_HOME of the game: the kept games are in its kova/games.
    std::string dataHome() const { return home_ + "/data"; }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    const std::string& output() const { return output_; }

    // Reads what the game writes until `text` shows up after `from`, or the time is up.
    bool waitFor(const std::string& text, std::chrono::milliseconds limit, size_t from = 0) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (output_.find(text, from) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) return false;
        }
        return true;
    }

    // Keeps reading (so the game never blocks on output) for a while.
    void pause(std::chrono::milliseconds span) {
        auto end = std::chrono::steady_clock::now() + span;
        for (auto now = end - span; now < end; now = std::chrono::steady_clock::now())
            readSome(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()) + 1);
    }

    void send(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    // The terminal goes away, as when its window is closed.
    void closeMaster() {
        close(master_);
        master_ = -1;
    }

    // The terminal changes its size (the game gets SIGWINCH).
    void resize(int cols, int rows) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(cols);
        size.ws_row = static_cast<unsigned short>(rows);
        ioctl(master_, TIOCSWINSZ, &size);
    }

    // The process group the terminal belongs to, and a signal sent to it (as a
    // shell's job control would).
    pid_t foregroundGroup() const { return tcgetpgrp(master_); }
    void sendToForeground(int sig) const { kill(-foregroundGroup(), sig); }

        // Processor time the game has used so far, in clock ticks.
    long cpuTicks() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stol(field);
            if (i == 15) stime = std::stol(field);
        }
        return utime + stime;
    }

    // The most memory the game has held, in kB (VmHWM).
    long peakMemoryKb() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
        return -1;
    }

    // The exit status, once the game has ended (-1 if it did not in time).
    // Without `reading`, the terminal reads nothing meanwhile.
    int waitExit(std::chrono::milliseconds limit, bool reading = true) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (master_ < 0 || !reading) std::this_thread::sleep_for(20ms);
            if (reading) readSome(20);
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                while (readSome(50)) {
                }
                return status;
            }
        }
        return -1;
    }

    // The terminal modes as the game left them.
    termios modes() const {
        termios mode{};
        tcgetattr(master_, &mode);
        return mode;
    }

private:
    bool readSome(int timeoutMs) {
        if (master_ < 0) return false;
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, timeoutMs) <= 0) return false;
        char block[4096];
        ssize_t n = read(master_, block, sizeof block);
        if (n <= 0) return false;
        output_.append(block, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    std::string home_;  // a folder of its own for XDG_DATA_HOME and XDG_CONFIG_HOME
    bool exited_ = false;
    std::string output_;
};

class PtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kova-pty-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Starts kova recording to `file`, answers its key-protocol query.
    std::unique_ptr<PtyGame> start(const std::string& file, bool kitty, void (*prepare)() = nullptr) {
        auto game = std::make_unique<PtyGame>(std::vector<std::string>{"--record", file, "--seed", "1"}, prepare);
        EXPECT_TRUE(game->started());
        EXPECT_TRUE(game->waitFor(KittyQuery, 5000ms)) << "no key-protocol query";
        game->send(kitty ? KittyAnswer : PlainAnswer);
        return game;
    }

    std::filesystem::path dir_;
};

}  // namespace pty_game
