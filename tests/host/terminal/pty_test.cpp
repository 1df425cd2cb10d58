// The kova binary on a pseudo-terminal: this test plays the terminal, answers
// the key-protocol query, types key sequences and reads what the game writes.
#include <gtest/gtest.h>

#include <poll.h>
#ifdef __APPLE__
#include <util.h>
#else
#include <pty.h>
#endif
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "game/globals.h"
#include "game/player.h"
#include "host/headless/runner.h"
#include "host/replay.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* KittyQuery = "\x1b[?u\x1b[c";
constexpr const char* KittyPush = "\x1b[>11u";
constexpr const char* KittyPop = "\x1b[<u";
constexpr const char* KittyAnswer = "\x1b[?0u\x1b[?62;22c";
constexpr const char* PlainAnswer = "\x1b[?62;22c";  // device attributes only
constexpr const char* LeaveAlternateScreen = "\x1b[?1049l";  // xterm-256color's rmcup
constexpr const char* TitlePop = "\x1b[23;0t";

// A terminal of 80x50 with kova running in it.
class PtyGame {
public:
    explicit PtyGame(const std::vector<std::string>& arguments) {
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 50;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            rlimit noCore{0, 0};  // the fatal-signal cases need no core files
            setrlimit(RLIMIT_CORE, &noCore);
            setenv("TERM", "xterm-256color", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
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
    }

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

    // The exit status, once the game has ended (-1 if it did not in time).
    int waitExit(std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            readSome(20);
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
    void TearDown() override { fs::remove_all(dir_); }

    // Starts kova recording to `file`, answers its key-protocol query.
    std::unique_ptr<PtyGame> start(const std::string& file, bool kitty) {
        auto game = std::make_unique<PtyGame>(std::vector<std::string>{"--record", file, "--seed", "1"});
        EXPECT_TRUE(game->started());
        EXPECT_TRUE(game->waitFor(KittyQuery, 5000ms)) << "no key-protocol query";
        game->send(kitty ? KittyAnswer : PlainAnswer);
        return game;
    }

    fs::path dir_;
};

// The raw button byte of every frame of a replay.
std::vector<uint8_t> framesOf(const Replay& replay) {
    std::vector<uint8_t> frames;
    for (const ReplayRun& run : replay.runs) frames.insert(frames.end(), run.count, run.input.keys);
    return frames;
}

// First and last frame holding `bit`, and whether it was held in one stretch.
struct Hold {
    long first = -1;
    long last = -1;
    bool oneStretch = true;
};

Hold holdOf(const std::vector<uint8_t>& frames, uint8_t bit) {
    Hold hold;
    for (size_t f = 0; f < frames.size(); ++f) {
        if (!(frames[f] & bit)) continue;
        if (hold.first < 0) hold.first = static_cast<long>(f);
        else if (hold.last != static_cast<long>(f) - 1) hold.oneStretch = false;
        hold.last = static_cast<long>(f);
    }
    return hold;
}

TEST_F(PtyTest, HeldKeysFollowTheKeyProtocol) {
    struct Case {
        const char* what;
        bool kitty;
        long minFrames;
        long maxFrames;
    } cases[] = {
        // Press, one second without repeats, release: held the whole second.
        {"kitty protocol: press to release", true, 40, 80},
        // A lone press without repeats: held for the 100 ms window only.
        {"plain terminal: the hold window", false, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = (dir_ / (c.kitty ? "kitty.kova" : "plain.kova")).string();
        auto game = start(file, c.kitty);
        if (c.kitty) {
            EXPECT_TRUE(game->waitFor(KittyPush, 3000ms)) << "flags not pushed";
        }
        game->pause(2500ms);
        game->send("\x1b[D");  // Left press (the same bytes in both protocols)
        game->pause(1000ms);
        if (c.kitty) game->send("\x1b[1;1:3D");
        game->pause(500ms);
        game->send(c.kitty ? "\x1b[27u" : "\x1b");
        int status = game->waitExit(5000ms);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        if (!c.kitty) {
            EXPECT_EQ(game->output().find(KittyPush), std::string::npos);
        }

        Replay replay;
        std::string error;
        ASSERT_TRUE(loadReplay(file, replay, error)) << error;
        Hold hold = holdOf(framesOf(replay), BtnLeft);
        EXPECT_TRUE(hold.oneStretch);
        EXPECT_GE(hold.last - hold.first + 1, c.minFrames);
        EXPECT_LE(hold.last - hold.first + 1, c.maxFrames);
    }
}

// The kitty recording played again headless: while Left is held the piece
// moves on by itself (the auto-repeat charged); after the release it stays.
TEST_F(PtyTest, KittyHeldKeyChargesTheAutoRepeatAndReleaseStopsIt) {
    const std::string file = (dir_ / "hold.kova").string();
    auto game = start(file, true);
    ASSERT_TRUE(game->waitFor(KittyPush, 3000ms));
    game->pause(2500ms);
    game->send("\x1b[D");
    game->pause(1000ms);
    game->send("\x1b[1;1:3D");
    game->pause(1000ms);
    game->send("\x1b[27u\x1b[27;1:3u");
    ASSERT_NE(game->waitExit(5000ms), -1);

    Replay replay;
    std::string error;
    ASSERT_TRUE(loadReplay(file, replay, error)) << error;
    const Hold hold = holdOf(framesOf(replay), BtnLeft);
    ASSERT_GE(hold.first, 0);

    struct Sample {
        uint8_t phase;
        int16_t column;
    };
    std::vector<Sample> samples;
    HeadlessSettings settings;
    settings.seed = replay.seed;
    settings.afterFrame = [&] { samples.push_back({players[0].phase, fixedInt(players[0].posX)}); };
    runReplay(replay, settings);

    int movesWhileHeld = 0, movesAfter = 0;
    for (size_t f = 1; f < samples.size(); ++f) {
        bool moved = samples[f - 1].phase == PhaseFall && samples[f].phase == PhaseFall &&
                     samples[f].column < samples[f - 1].column;
        if (!moved) continue;
        if (static_cast<long>(f) >= hold.first && static_cast<long>(f) <= hold.last) ++movesWhileHeld;
        if (static_cast<long>(f) > hold.last) ++movesAfter;
    }
    EXPECT_GE(movesWhileHeld, 2) << "one press moved the piece only once";
    EXPECT_EQ(movesAfter, 0) << "the piece went on moving after the release";
}

// However the game ends, the terminal gets its modes, screen, key flags and title back.
TEST_F(PtyTest, TerminalIsRestoredOnSignals) {
    struct Case {
        int signal;
        bool fatal;
    } cases[] = {{SIGHUP, false}, {SIGTERM, false}, {SIGSEGV, true}, {SIGABRT, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        const std::string file = (dir_ / ("signal" + std::to_string(c.signal) + ".kova")).string();
        auto game = start(file, true);
        ASSERT_TRUE(game->waitFor(KittyPush, 3000ms));
        game->pause(1500ms);
        EXPECT_FALSE(game->modes().c_lflag & ECHO) << "not in raw mode while playing";
        const size_t before = game->output().size();
        kill(game->pid(), c.signal);
        int status = game->waitExit(5000ms);
        ASSERT_NE(status, -1);
        if (c.fatal) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        const std::string tail = game->output().substr(before);
        size_t pop = tail.find(KittyPop), leave = tail.find(LeaveAlternateScreen), title = tail.find(TitlePop);
        ASSERT_NE(pop, std::string::npos);
        ASSERT_NE(leave, std::string::npos);
        ASSERT_NE(title, std::string::npos);
        EXPECT_LT(pop, leave) << "key flags popped after leaving the alternate screen";
        EXPECT_LT(leave, title);
        EXPECT_EQ(tail.find("KOVA Game Over"), std::string::npos);
        termios mode = game->modes();
        EXPECT_TRUE(mode.c_lflag & ECHO);
        EXPECT_TRUE(mode.c_lflag & ICANON);
        EXPECT_TRUE(mode.c_lflag & ISIG);

        Replay replay;
        std::string error;
        ASSERT_TRUE(loadReplay(file, replay, error)) << error;  // a valid recording of the game so far
        EXPECT_GT(replay.totalFrames, 30u);
        EXPECT_TRUE(replay.hasSeed);
        EXPECT_EQ(replay.seed, 1u);
    }
}

// Refusals come before the terminal is touched: one line, exit code 2, and
// not a single escape sequence on the terminal.
TEST_F(PtyTest, ErrorsLeaveTheTerminalUntouched) {
    const std::string existing = (dir_ / "existing.kova").string();
    const std::string malformed = (dir_ / "malformed.kova").string();
    std::ofstream(existing) << "kova-replay 1\n";
    std::ofstream(malformed) << "kova-replay 1\n12 sideways\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--record", existing}, "existing.kova: already exists"},
        {{"--replay", (dir_ / "missing.kova").string()}, "missing.kova: cannot open"},
        {{"--replay", malformed}, "malformed.kova:2: unknown key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        PtyGame game(c.arguments);
        int status = game.waitExit(5000ms);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        EXPECT_NE(game.output().find(c.message), std::string::npos) << game.output();
        EXPECT_EQ(game.output().find('\x1b'), std::string::npos) << "the terminal was touched";
        EXPECT_EQ(std::count(game.output().begin(), game.output().end(), '\n'), 1);
    }
    std::ifstream in(existing);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kova-replay 1\n");
}

}  // namespace
