// How a game in the terminal ends, and what it leaves behind: the terminal
// given back on every way out, and a recording that loses nothing when the
// process is killed or the disk refuses a write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "core/state/player.h"
#include "host/headless/runner.h"
#include "host/replay.h"
#include "host/terminal/pty_game.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace pty_game;

// Holding Down from the start tops the well out in a few hundred frames.
constexpr const char* TopOutReplay = "kova-replay 1\nseed 1\n100000 down\n";

class ExitPathTest : public PtyTest {
protected:
    std::string write(const std::string& name, const std::string& text) {
        std::string path = (dir_ / name).string();
        std::ofstream(path) << text;
        return path;
    }

    // The file the recorder was writing when it was stopped, if any.
    std::string partialFile() const {
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename().string().find(".partial-") != std::string::npos) return entry.path().string();
        return {};
    }
};

// The player's own ways out: the terminal is given back and the exit code is 0.
TEST_F(ExitPathTest, PlayerLeavingRestoresTheTerminal) {
    // Escape during play.
    {
        SCOPED_TRACE("Escape");
        auto game = start((dir_ / "escape.kova").string(), true);
        ASSERT_TRUE(game->waitFor(KittyPush, 3000ms));
        game->pause(1500ms);
        const size_t before = game->output().size();
        game->send("\x1b[27u");
        int status = game->waitExit(5000ms);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        expectRestored(game->output(), before, game->modes());
    }
    // Game over: the report box waits for Enter, then the report is printed
    // on the main screen where it stays in the scrollback.
    {
        SCOPED_TRACE("game over");
        PtyGame game({"--replay", write("topout.kova", TopOutReplay)});
        ASSERT_TRUE(game.waitFor(KittyQuery, 5000ms));
        game.send(PlainAnswer);
        ASSERT_TRUE(game.waitFor("[ OK ]", 30000ms)) << "no report box";
        const size_t before = game.output().size();
        game.pause(300ms);
        game.send("\r");
        int status = game.waitExit(5000ms);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        expectRestored(game.output(), before, game.modes(), false);
        const size_t leave = game.output().rfind(LeaveAlternateScreen);
        EXPECT_NE(game.output().find("Grade:", leave), std::string::npos) << "no report after the game";
    }
}

void blockHangUp() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGHUP);
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

// The terminal goes away during play: its hang-up, or with that blocked the
// failing reads and writes alone, end the game at once (never a busy loop),
// with the hang-up's exit code and the recording kept.
TEST_F(ExitPathTest, TerminalGoneEndsTheGame) {
    struct Case {
        const char* what;
        void (*prepare)();
    } cases[] = {{"hang-up delivered", nullptr}, {"hang-up blocked: I/O errors only", blockHangUp}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = (dir_ / (std::string(c.prepare ? "blocked" : "hangup") + ".kova")).string();
        auto game = start(file, true, c.prepare);
        ASSERT_TRUE(game->waitFor(KittyPush, 3000ms));
        game->pause(1000ms);
        game->closeMaster();
        int status = game->waitExit(5000ms);
        ASSERT_NE(status, -1) << "still running 5 s after the terminal went away";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGHUP) << status;
        Replay replay;
        std::string error;
        EXPECT_TRUE(loadReplay(file, replay, error)) << error;
    }
}

// Killed without warning, the recorder leaves its file (it flushes at least
// once a second): a valid replay of all but the last second of the game, that
// plays headless through every frame it holds.
TEST_F(ExitPathTest, SigkillLeavesAValidRecordingOfTheGameSoFar) {
    auto game = start((dir_ / "killed.kova").string(), true);
    ASSERT_TRUE(game->waitFor(KittyPush, 3000ms));
    const auto started = std::chrono::steady_clock::now();
    game->pause(1000ms);
    game->send("\x1b[D");  // Left held half a second
    game->pause(500ms);
    game->send("\x1b[1;1:3D");
    game->pause(1800ms);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    kill(game->pid(), SIGKILL);
    ASSERT_NE(game->waitExit(5000ms), -1);

    const std::string file = partialFile();
    ASSERT_FALSE(file.empty()) << "no recording left";
    Replay replay;
    std::string error;
    ASSERT_TRUE(loadReplay(file, replay, error)) << error;
    EXPECT_EQ(replay.seed, 1u);
    const double played = seconds * 60;
    EXPECT_GE(static_cast<double>(replay.totalFrames), played - 60 - 15) << "more than the last second lost";
    EXPECT_LE(static_cast<double>(replay.totalFrames), played + 15);
    bool heldLeft = false;
    for (const ReplayRun& run : replay.runs) heldLeft = heldLeft || (run.input.keys & BtnLeft);
    EXPECT_TRUE(heldLeft) << "the held key is missing";

    HeadlessSettings settings;
    settings.seed = replay.seed;
    auto replayed = std::make_unique<Game>();
    const HeadlessResult result = runReplay(replay, settings, *replayed);
    EXPECT_EQ(result.end, RunEnd::Script);
    EXPECT_EQ(result.frames, replay.totalFrames);
}

// The whole state, as kova --headless --dump prints it, after `frames` frames of `replay`.
std::string dumpOf(const Replay& replay, uint64_t frames) {
    std::FILE* out = std::tmpfile();
    HeadlessSettings settings;
    settings.seed = replay.seed;
    settings.frames = frames;
    settings.dump = true;
    settings.out = out;
    auto game = std::make_unique<Game>();
    runReplay(replay, settings, *game);
    std::string text(static_cast<size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    return text;
}

// What SIGKILL would leave at any moment is the file as it is then: copied
// during play, it is the game so far less at most a second, and plays to the
// same state as the whole recording cut at the same frame.
TEST_F(ExitPathTest, RecordingAtAnyMomentIsAFirstPartOfTheGame) {
    const std::string file = (dir_ / "whole.kova").string();
    auto game = start(file, true);
    ASSERT_TRUE(game->waitFor(KittyPush, 3000ms));
    const auto started = std::chrono::steady_clock::now();
    const char* keys[] = {"\x1b[D", "\x1b[1;1:3D", "\x1b[115u", "\x1b[115;1:3u", "\x1b[C", "\x1b[1;1:3C"};
    for (const char* key : keys) {
        game->pause(400ms);
        game->send(key);
    }
    game->pause(1300ms);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string partial = partialFile();
    ASSERT_FALSE(partial.empty());
    Replay snapshot;
    std::string error;
    ASSERT_TRUE(loadReplay(partial, snapshot, error)) << error;
    game->pause(1000ms);
    game->send("\x1b[27u");
    ASSERT_NE(game->waitExit(5000ms), -1);
    Replay whole;
    ASSERT_TRUE(loadReplay(file, whole, error)) << error;

    EXPECT_GE(static_cast<double>(snapshot.totalFrames), seconds * 60 - 60 - 15) << "more than the last second missing";
    ASSERT_LT(snapshot.totalFrames, whole.totalFrames);
    const std::string expected = dumpOf(whole, snapshot.totalFrames);
    ASSERT_EQ(expected.rfind("{\"frames\":" + std::to_string(snapshot.totalFrames) + ",", 0), 0u) << expected;
    EXPECT_EQ(dumpOf(snapshot, snapshot.totalFrames), expected);
}

// A file size limit stands in for a full disk: the write that crosses it
// fails. The game goes on; at the exit the recording holds a valid first part
// of the game and the message says how much.
void limitFileSize() {
    rlimit limit{200, 200};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_IGN);
}

TEST_F(ExitPathTest, FailedRecordingWriteKeepsTheGameAndWhatWasSaved) {
    const std::string file = (dir_ / "full.kova").string();
    auto game = start(file, false, limitFileSize);
    game->pause(1000ms);
    for (int i = 0; i < 40; ++i) {  // runs enough for several hundred bytes
        game->send(i % 2 ? "a" : "s");
        game->pause(150ms);
    }
    game->pause(1200ms);
    game->send("\x1b");
    int status = game->waitExit(5000ms);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::smatch match;
    const std::string output = game->output();
    ASSERT_TRUE(std::regex_search(output, match, std::regex("full\\.kova: recording stopped by a failed write "
                                                            "\\(File too large\\); saved the first (\\d+) of (\\d+) frames")))
        << output.substr(output.rfind(LeaveAlternateScreen));
    const uint64_t saved = std::stoull(match[1]), played = std::stoull(match[2]);
    EXPECT_GT(played, 60u * 7) << "the game stopped with the recording";
    EXPECT_LT(saved, played);
    Replay replay;
    std::string error;
    ASSERT_TRUE(loadReplay(file, replay, error)) << error;
    EXPECT_EQ(replay.totalFrames, saved);
    EXPECT_LE(fs::file_size(file), 200u);
    EXPECT_GT(fs::file_size(file), 150u) << "more thrown away than the failed write";
}

// Every other signal that would end the process ends the game as SIGTERM
// does: the terminal given back, the recording saved, 128 + N. SIGPIPE is
// ignored (a write to a closed pipe fails instead) and the game goes on.
class EndingSignalTest : public ExitPathTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignalTest, EndsTheGameAsTermDoes) {
    const int sig = GetParam();
    SCOPED_TRACE(strsignal(sig));
    const std::string file = (dir_ / "signalled.kova").string();
    auto game = start(file, true);
    ASSERT_TRUE(game->waitFor(KittyPush, 3000ms));
    game->pause(700ms);
    size_t before = game->output().size();
    kill(game->pid(), sig);
    if (sig == SIGPIPE) {
        game->pause(500ms);
        before = game->output().size();
        game->send("\x1b[27u");  // still playing: Escape leaves as ever
    }
    const int status = game->waitExit(5000ms);
    ASSERT_NE(status, -1) << "still running";
    ASSERT_TRUE(WIFEXITED(status)) << "killed by " << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "?");
    EXPECT_EQ(WEXITSTATUS(status), sig == SIGPIPE ? 0 : 128 + sig);
    expectRestored(game->output(), before, game->modes());
    Replay replay;
    std::string error;
    EXPECT_TRUE(loadReplay(file, replay, error)) << error;
    EXPECT_EQ(partialFile(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest,
                         ::testing::Values(SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT,
                                           SIGRTMIN, SIGRTMIN + 1, SIGRTMAX - 1, SIGRTMAX, SIGPIPE),
                         [](const ::testing::TestParamInfo<int>& info) { return "signal" + std::to_string(info.param); });

// True once the game is blocked writing to a terminal that reads nothing.
bool blockedInWrite(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
    std::string wchan;
    in >> wchan;
    return wchan.find("tty") != std::string::npos || wchan.find("wait_woken") != std::string::npos;
}

// Fills the terminal's queue: it stops reading while the game redraws the
// whole picture on every resize, until the game stays blocked in a write
// (the queue has no room left for a few hundred bytes either).
bool stopReadingUntilBlocked(PtyGame& game) {
    for (int i = 0, blocked = 0; i < 200; ++i) {
        game.resize(80 + i % 2, 50);
        std::this_thread::sleep_for(50ms);
        blocked = blockedInWrite(game.pid()) ? blocked + 1 : 0;
        if (blocked == 10) return true;
    }
    return false;
}

// The terminal stops reading (its queue is full) and the game is asked to
// end: it never waits for ever. A first request ends it within the grace of
// two seconds; a second one at once; both with the first one's code, and the
// recording saved.
TEST_F(ExitPathTest, EndingNeverWaitsForATerminalThatStoppedReading) {
    struct Case {
        const char* what;
        int requests;
        std::chrono::milliseconds within;
    } cases[] = {{"one SIGTERM", 1, 4000ms}, {"two SIGTERMs", 2, 1000ms}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = (dir_ / (std::to_string(c.requests) + ".kova")).string();
        auto game = start(file, true);
        ASSERT_TRUE(game->waitFor(KittyPush, 3000ms));
        game->pause(700ms);
        ASSERT_TRUE(stopReadingUntilBlocked(*game)) << "the game never blocked";
        for (int i = 0; i < c.requests; ++i) {
            kill(game->pid(), SIGTERM);
            std::this_thread::sleep_for(100ms);
        }
        const int status = game->waitExit(c.within, false);
        ASSERT_NE(status, -1) << "still running";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
        Replay replay;
        std::string error;
        EXPECT_TRUE(loadReplay(file, replay, error)) << error;
    }
}

void nonBlockingTerminal() { fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK); }

// Another program set the terminal's file description non-blocking, then the
// terminal stops reading: the game waits for it (no busy loop), and goes on
// once it reads again.
TEST_F(ExitPathTest, FullTerminalIsWaitedForNotPolled) {
    auto game = start((dir_ / "full.kova").string(), true, nonBlockingTerminal);
    ASSERT_TRUE(game->waitFor(KittyPush, 3000ms));
    game->pause(700ms);
    ASSERT_TRUE(stopReadingUntilBlocked(*game)) << "the game never waited for the terminal";
    const long ticks = game->cpuTicks();
    std::this_thread::sleep_for(2000ms);
    EXPECT_LT(game->cpuTicks() - ticks, sysconf(_SC_CLK_TCK) / 5) << "busy while the terminal is full";
    game->pause(1000ms);
    const size_t before = game->output().size();
    game->send("\x1b[27u");
    const int status = game->waitExit(5000ms);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expectRestored(game->output(), before, game->modes());
}

// Absurd sizes, at the start or by a resize during play, are "large enough":
// memory stays flat, nothing crashes, Escape leaves.
TEST_F(ExitPathTest, AbsurdSizesAreJustLargeEnough) {
    struct Case {
        int cols, rows;      // at the start
        int toCols, toRows;  // during play
    } cases[] = {{8000, 8000, 8000, 8000}, {65535, 65535, 32768, 100}, {80, 50, 100, 32768}, {80, 50, 65535, 65535}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows) + " then " + std::to_string(c.toCols) + "x" +
                     std::to_string(c.toRows));
        PtyGame game({"--seed", "1"}, nullptr, c.cols, c.rows);
        ASSERT_TRUE(game.waitFor(KittyQuery, 5000ms));
        game.send(KittyAnswer);
        ASSERT_TRUE(game.waitFor(KittyPush, 3000ms));
        game.pause(500ms);
        game.resize(c.toCols, c.toRows);
        game.pause(700ms);
        EXPECT_LT(game.peakMemoryKb(), 64 * 1024) << "memory grows with the terminal";
        const size_t before = game.output().size();
        game.send("\x1b[27u");
        const int status = game.waitExit(5000ms);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        expectRestored(game.output(), before, game.modes());
    }
}

}  // namespace
