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

#include "core/step/game.h"
#include "core/state/player.h"
#include "host/headless/runner.h"
#include "host/replay.h"
#include "host/terminal/pty_game.h"
#include "support/shared_game.h"

namespace {

Game& theGame = kovatest::sharedGame();

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace pty_game;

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
        // Press, one second without repeats, release: held the whole second
        // (about 60 frames; fewer when a loaded machine runs frames late).
        {"kitty protocol: press to release", true, 25, 80},
        // A lone press without repeats: held until its first repeat could
        // have come (the default repeat delay and its slack, 720 ms: about 43
        // frames; fewer when a loaded machine runs frames late).
        {"plain terminal: the hold window", false, 20, 50},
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
    settings.afterFrame = [&](const Game&) { samples.push_back({theGame.players[0].phase, fixedInt(theGame.players[0].posX)}); };
    runReplay(replay, settings, theGame);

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

// However the game is ended from outside, the terminal gets its modes, screen,
// cursor, key flags and title back, the recording is kept, and the exit status
// names the signal: 128+N for a hang-up or termination, death by the signal
// for a fatal one.
TEST_F(PtyTest, TerminalIsRestoredOnSignals) {
    struct Case {
        int signal;
        bool fatal;
    } cases[] = {{SIGHUP, false}, {SIGTERM, false}, {SIGSEGV, true}, {SIGABRT, true}, {SIGBUS, true}, {SIGFPE, true}};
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
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.signal) << status;
        }
        expectRestored(game->output(), before, game->modes());
        EXPECT_EQ(game->output().find("KOVA Game Over", before), std::string::npos);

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
        {{"--record", (dir_ / "no-such-dir" / "new.kova").string()}, "new.kova: cannot create"},
        {{"--replay", "/dev/zero"}, "/dev/zero:1: line longer than 4096 characters"},
        {{"--record", "/dev/null", "--force"}, "/dev/null: is not a regular file"},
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
