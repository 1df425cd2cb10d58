// Key-to-screen latency, as a player sees it: the real kova binary plays in a
// pseudo-terminal of 80 x 50 that speaks the kitty keyboard protocol, and what
// it writes goes through the byte benchmark's virtual terminal. When a piece
// rests in the well, a Left (or Right) press is written at a random instant;
// the latency is the time from that write to the first output chunk after
// which the well looks different. The release follows, the piece locks, the
// next one gives the next sample (moving does not refill the lock delay, so
// one piece gives one sample). When the well is full, a new game is started.
//
//   kova_bench_latency [KOVA_BINARY] [SAMPLES]
//
// KOVA_BINARY: the binary to measure; else $KOVA; else the kova of this build.
// Only timing from outside: any build of the game can be measured.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/vterm.h"

namespace {

constexpr int Cols = 80;
constexpr int Rows = 50;
constexpr const char* Seed = "1";

// Player 0's well in the full picture: the frame is at rows 6 and 47,
// columns 2 and 23; a block is 2 x 2 characters.
constexpr int WellTop = 7, WellBottom = 46, WellLeft = 3, WellRight = 22;
constexpr int FrameColour = 7;
constexpr int BlockWidth = 2;

constexpr int64_t Ms = 1'000'000;
// A piece rests 30 frames (500 ms) before it locks, bright until its last 5.
// It counts as resting once its cells have stood still for 50 ms (the lock
// flash, also bright, lasts two frames); the press comes 0 to 150 ms later,
// so the move shows well before the lock even when a frame is late.
constexpr int64_t SettleNs = 50 * Ms;
constexpr int64_t PressWindowNs = 150 * Ms;
constexpr int64_t MoveLimitNs = 300 * Ms;   // no change by then: the sample is lost
constexpr int64_t WholeMoveNs = 100 * Ms;   // the moved picture completes by then
constexpr int64_t GapNs = 200 * Ms;        // the spawn delay is 25 frames (417 ms)
constexpr int64_t NextPieceNs = 2000 * Ms;  // no new piece by then: the game is over
constexpr int64_t StartNs = 10'000 * Ms;    // the intro is 100 frames

constexpr double MeanTargetMs = 12;
constexpr double P90TargetMs = 20;

// What the kitty keyboard protocol sends with the flags the game pushes (11).
constexpr const char* KittyQuery = "\x1b[?u";
constexpr const char* KittyAnswer = "\x1b[?0u";  // no flags pushed yet
constexpr const char* AttributesQuery = "\x1b[c";
constexpr const char* AttributesAnswer = "\x1b[?62;22c";
constexpr const char* LeftPress = "\x1b[D";
constexpr const char* LeftRelease = "\x1b[1;1:3D";
constexpr const char* RightPress = "\x1b[C";
constexpr const char* RightRelease = "\x1b[1;1:3C";
constexpr const char* EscapeTap = "\x1b[27u\x1b[27;1:3u";

int64_t nowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void writeAll(int fd, const char* bytes) {
    size_t length = std::strlen(bytes);
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

// The falling piece's cells: bright backgrounds in the well (settled blocks
// are dim; so is the piece in its last 5 frames before the lock).
struct PieceCells {
    int count = 0;
    long sumCol = 0;
    long sumRow = 0;
    bool operator==(const PieceCells&) const = default;
};

PieceCells pieceCells(const VTerm& screen) {
    PieceCells piece;
    for (int row = WellTop; row <= WellBottom; ++row)
        for (int col = WellLeft; col <= WellRight; ++col)
            if (screen.at(row, col).bg >= 8) {
                ++piece.count;
                piece.sumCol += col;
                piece.sumRow += row;
            }
    return piece;
}

// The well as the player sees it, but for brightness: the piece's shade falls
// as the lock delay runs down, and that alone is no change of the picture.
uint32_t hue(int16_t colour) { return colour < 0 ? 8 : static_cast<uint32_t>(colour & 7); }

std::vector<uint32_t> wellLook(const VTerm& screen) {
    std::vector<uint32_t> look;
    for (int row = WellTop; row <= WellBottom; ++row)
        for (int col = WellLeft; col <= WellRight; ++col) {
            const VtCell& cell = screen.at(row, col);
            look.push_back(static_cast<uint32_t>(cell.ch) << 8 | hue(cell.fg) << 4 | hue(cell.bg));
        }
    return look;
}

bool frameShown(const VTerm& screen) {
    for (int col = WellLeft - 1; col <= WellRight + 1; ++col)
        if (screen.at(WellTop - 1, col).bg != FrameColour || screen.at(WellBottom + 1, col).bg != FrameColour)
            return false;
    return true;
}

// kova on a pseudo-terminal that answers as kitty does; what it writes is
// read as it comes and kept on a virtual screen.
class GameOnPty {
public:
    GameOnPty(const std::string& kova, const std::string& home) {
        winsize size{};
        size.ws_col = Cols;
        size.ws_row = Rows;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            // The player's own folders (kept games, key bindings) are never touched.
            setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
            setenv("TERM", "xterm-256color", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            unsetenv("WINDOWID");
            unsetenv("DISPLAY");
            execl(kova.c_str(), kova.c_str(), "--display", "full", "--no-panel", "--no-save", "--seed", Seed,
                  "--input", "kitty", static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    ~GameOnPty() {
        if (pid_ > 0) {
            writeAll(master_, EscapeTap);
            int64_t until = nowNs() + 2000 * Ms;
            while (waitpid(pid_, nullptr, WNOHANG) == 0) {
                if (nowNs() > until) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, nullptr, 0);
                    break;
                }
                readUntil(nowNs() + 20 * Ms, [] { return false; });
            }
        }
        if (master_ >= 0) close(master_);
    }
    GameOnPty(const GameOnPty&) = delete;
    GameOnPty& operator=(const GameOnPty&) = delete;

    bool started() const { return pid_ > 0; }
    const VTerm& screen() const { return screen_; }
    bool ended() const { return ended_; }
    void send(const char* bytes) { writeAll(master_, bytes); }

    // Reads and shows each chunk as it comes until `done()` holds after one
    // (true; `arrival` is when that chunk was read) or `deadline` passes.
    template <typename Done>
    bool readUntil(int64_t deadline, Done done, int64_t* arrival = nullptr) {
        char buffer[65536];
        while (!ended_) {
            const int64_t left = deadline - nowNs();
            if (left <= 0) return false;
            timespec wait{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
            pollfd fd{master_, POLLIN, 0};
            const int ready = ppoll(&fd, 1, &wait, nullptr);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) continue;  // checks the deadline again
            const ssize_t n = read(master_, buffer, sizeof buffer);
            const int64_t at = nowNs();
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ended_ = true;  // the game closed the terminal
                return false;
            }
            screen_.feed(buffer, static_cast<size_t>(n));
            answerQueries(buffer, static_cast<size_t>(n));
            if (done()) {
                if (arrival != nullptr) *arrival = at;
                return true;
            }
        }
        return false;
    }

private:
    // The game asks for the kitty protocol's flags, then the device attributes.
    void answerQueries(const char* bytes, size_t length) {
        std::string text = recent_ + std::string(bytes, length);
        for (size_t at = 0; at < text.size(); ++at) {
            if (text.compare(at, 4, KittyQuery) == 0) writeAll(master_, KittyAnswer);
            if (text.compare(at, 3, AttributesQuery) == 0) writeAll(master_, AttributesAnswer);
        }
        // A query cut in two is found whole next time; three bytes cannot hold a whole one.
        recent_ = text.substr(text.size() > 3 ? text.size() - 3 : 0);
    }

    pid_t pid_ = -1;
    int master_ = -1;
    VTerm screen_{Cols, Rows};
    std::string recent_;
    bool ended_ = false;
};

// Reads until a piece rests in the well: bright cells that stood still for
// SettleNs.
bool waitForRestingPiece(GameOnPty& game, int64_t deadline) {
    PieceCells last = pieceCells(game.screen());
    int64_t since = nowNs();
    while (nowNs() < deadline) {
        if (last.count > 0 && nowNs() - since >= SettleNs) return true;
        const int64_t until = last.count > 0 ? std::min(deadline, since + SettleNs) : deadline;
        game.readUntil(until, [&] {
            const PieceCells now = pieceCells(game.screen());
            if (now == last) return false;
            last = now;
            since = nowNs();
            return true;
        });
        if (game.ended()) return false;
    }
    return false;
}

// Reads until the piece has locked and the next one rests. The piece goes
// dim for its last 5 frames, flashes bright for two as it locks, and the next
// one enters 25 frames later: the well is without bright cells for GapNs only
// in that spawn delay.
bool waitForNextPiece(GameOnPty& game, int64_t deadline) {
    while (nowNs() < deadline) {
        if (!game.readUntil(deadline, [&] { return pieceCells(game.screen()).count == 0; })) return false;
        const bool relit = game.readUntil(std::min(deadline, nowNs() + GapNs),
                                          [&] { return pieceCells(game.screen()).count > 0; });
        if (!relit && !game.ended()) return waitForRestingPiece(game, deadline);
    }
    return false;
}

// The well and the preview above it, one hex digit per cell's background.
void dumpWell(const VTerm& screen) {
    for (int row = WellTop - 5; row <= WellBottom + 1; ++row) {
        for (int col = WellLeft - 1; col <= WellRight + 1; ++col) {
            const int bg = screen.at(row, col).bg;
            std::fputc(bg < 0 ? '.' : "0123456789abcdef"[bg & 15], stderr);
        }
        std::fputc('\n', stderr);
    }
}

struct Tally {
    std::vector<double> latenciesMs;
    int lost = 0;      // no change seen, or not the piece moving one column
    int games = 0;
};

// One game: a sample from each piece until the well is full.
void playGame(const std::string& kova, const std::string& home, int wanted, std::mt19937& random, Tally& tally) {
    const bool dumping = std::getenv("KOVA_BENCH_DUMP") != nullptr;
    GameOnPty game(kova, home);
    if (!game.started()) return;
    ++tally.games;
    if (!waitForNextPiece(game, nowNs() + StartNs)) return;
    if (!frameShown(game.screen())) {
        std::fprintf(stderr, "kova_bench_latency: the well is not where the 80 x 50 picture has it\n");
        return;
    }
    int direction = -1;
    int lostInARow = 0;
    std::uniform_int_distribution<int64_t> pressDelay(0, PressWindowNs);
    while (static_cast<int>(tally.latenciesMs.size()) < wanted) {
        // The press at a random instant, whatever the frame's phase.
        game.readUntil(nowNs() + pressDelay(random), [] { return false; });
        const PieceCells before = pieceCells(game.screen());
        const std::vector<uint32_t> look = wellLook(game.screen());
        const int64_t pressed = nowNs();
        game.send(direction < 0 ? LeftPress : RightPress);
        int64_t shown = 0;
        const bool changed =
            game.readUntil(pressed + MoveLimitNs, [&] { return wellLook(game.screen()) != look; }, &shown);
        // The change must be the piece one block over (and perhaps lower): a
        // frame's bytes may come in more than one chunk, so allow it to complete.
        bool moved = false;
        if (changed) {
            auto isMove = [&] {
                const PieceCells after = pieceCells(game.screen());
                return after.count == before.count && before.count > 0 &&
                       after.sumCol - before.sumCol == static_cast<long>(direction) * BlockWidth * before.count;
            };
            moved = isMove() || game.readUntil(shown + WholeMoveNs, isMove);
        }
        game.send(direction < 0 ? LeftRelease : RightRelease);
        if (dumping) {
            std::fprintf(stderr, "%s: %s after %.1f ms\n", direction < 0 ? "Left" : "Right",
                         moved ? "moved" : changed ? "changed, but not one column" : "no change",
                         static_cast<double>(shown - pressed) / Ms);
            dumpWell(game.screen());
        }
        if (moved) {
            tally.latenciesMs.push_back(static_cast<double>(shown - pressed) / Ms);
            lostInARow = 0;
        } else {
            ++tally.lost;
            ++lostInARow;
        }
        // Two pieces that would not move: the well is full.
        if (game.ended() || lostInARow == 2) return;
        direction = -direction;
        // The piece locks, the next one enters.
        if (!waitForNextPiece(game, nowNs() + NextPieceNs)) return;
    }
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    std::string kova = KOVA_BUILT_BINARY;
    if (const char* fromEnvironment = std::getenv("KOVA")) kova = fromEnvironment;
    if (argc > 1) kova = argv[1];
    const int wanted = argc > 2 ? std::atoi(argv[2]) : 50;
    if (access(kova.c_str(), X_OK) != 0 || wanted <= 0) {
        std::fprintf(stderr, "usage: kova_bench_latency [KOVA_BINARY] [SAMPLES]   (%s: not an executable)\n",
                     kova.c_str());
        return 2;
    }
    char home[] = "/tmp/kova-latency-XXXXXX";
    if (mkdtemp(home) == nullptr) return 2;
    signal(SIGPIPE, SIG_IGN);

    std::mt19937 random(20240611);
    Tally tally;
    // Each game gives a handful of samples before its well fills; a game that
    // gives none ends the run.
    while (static_cast<int>(tally.latenciesMs.size()) < wanted) {
        const size_t before = tally.latenciesMs.size();
        playGame(kova, home, wanted, random, tally);
        if (tally.latenciesMs.size() == before) break;
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);

    const std::vector<double>& ms = tally.latenciesMs;
    std::printf("Key-to-screen latency (%s, 80 x 50, kitty protocol, %zu presses in %d games)\n", kova.c_str(),
                ms.size(), tally.games);
    if (ms.empty()) {
        std::printf("  no sample: the game never showed a piece moving\n");
        return 1;
    }
    double sum = 0;
    for (double value : ms) sum += value;
    const double mean = sum / static_cast<double>(ms.size());
    bool ok = true;
    ok &= printFigure(stdout, "mean, press written to the well redrawn", formatted("%.1f ms", mean),
                      formatted("<= %.0f ms", MeanTargetMs), mean <= MeanTargetMs);
    ok &= printFigure(stdout, "90th percentile", formatted("%.1f ms", percentile(ms, 0.9)),
                      formatted("<= %.0f ms", P90TargetMs), percentile(ms, 0.9) <= P90TargetMs);
    printInfo(stdout, "median", formatted("%.1f ms", percentile(ms, 0.5)));
    printInfo(stdout, "shortest", formatted("%.1f ms", *std::min_element(ms.begin(), ms.end())));
    printInfo(stdout, "longest", formatted("%.1f ms", *std::max_element(ms.begin(), ms.end())));
    printInfo(stdout, "presses with no move seen (left out)", std::to_string(tally.lost));
    return ok ? 0 : 1;
}
