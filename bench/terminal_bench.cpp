// Terminal bytes: plays a recorded game through the real terminal backend into
// a pseudo-terminal (the replay in place of the keyboard, as `kova --replay`),
// frame by frame without pacing, and counts what each present writes; the
// naive presenter renders the same pictures beside it.
// Both byte streams go through the virtual terminal, which must show the
// presented picture after every frame. Then single-cell changes and an
// unchanged present are measured on their own.
//
//   kova_bench_terminal REPLAY
//
// Only byte counts and screens, no timing: exit status 0 when every fact
// holds, so it also runs under ctest. KOVA_BENCH_DUMP=1 prints the bytes of
// each one-cell present on stderr.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/figures.h"
#include "bench/naive_presenter.h"
#include "bench/pty_capture.h"
#include "bench/vterm.h"
#include "core/step/game.h"
#include "host/bindings.h"
#include "host/frame_loop.h"
#include "host/replay.h"
#include "host/session.h"
#include "host/terminal/terminal_platform.h"
#include "core/render/cells.h"

namespace {

constexpr int PictureCells = ScreenCols * ScreenRows;
constexpr ColourDepth Depth = ColourDepth::Sixteen;  // what xterm-256color gets
constexpr size_t OneCellBudget = 40;
constexpr int RatioTarget = 50;
constexpr uint32_t SettledFrame = 3;  // allocations are counted from here on
constexpr int64_t SecondNs = 1'000'000'000;

struct GameBytes {
    uint32_t frames = 0;
    uint64_t startupBytes = 0;
    uint64_t diffBytes = 0;
    uint64_t naiveBytes = 0;
    size_t maxFrameBytes = 0;
    uint32_t unchangedFrames = 0;
    size_t maxUnchangedBytes = 0;
    uint32_t screenMismatches = 0;
    uint32_t naiveMismatches = 0;
    int firstBadFrame = -1;
    uint64_t allocations = 0;
};

int changedCount(const Cell* before, const Cell* after) {
    int count = 0;
    for (int i = 0; i < PictureCells; ++i)
        count += before[i].ch != after[i].ch || before[i].attr != after[i].attr;
    return count;
}

// The two streams, each through its own virtual terminal.
struct Screens {
    VTerm diffed{ScreenCols, ScreenRows};
    VTerm naive{ScreenCols, ScreenRows};
};

bool sameAsPicture(const VTerm& term, const Cell* picture) {
    return firstDifference(term, 0, 0, picture, Depth) < 0;
}

// The terminal platform without its report box, which would wait for a key.
class NoReportBox final : public Platform {
public:
    explicit NoReportBox(Platform& terminal) : terminal_(terminal) {}
    bool open() override { return terminal_.open(); }
    void close() override { terminal_.close(); }
    FrameSample sample(bool waitForEvent) override { return terminal_.sample(waitForEvent); }
    void present(const CellBuffer& cells, const GameSummary& summary) override { terminal_.present(cells, summary); }
    int64_t now() override { return terminal_.now(); }
    void sleepUntil(int64_t ns) override { terminal_.sleepUntil(ns); }
    uint32_t tickCount() override { return terminal_.tickCount(); }
    bool report(const char16_t*, const char16_t*) override { return false; }

private:
    Platform& terminal_;
};

// Frame by frame as `kova --replay` runs it (the replay's keys in place of
// the keyboard, the terminal presenting), without the wait between frames.
GameBytes playGame(const Replay& replay, PtyCapture& pty, Platform& platform, Session& session, Screens& screens) {
    GameBytes result;
    session.replay = replay;
    session.watching = true;
    session.offerPlayAgain = false;
    if (!startSession(session, platform)) return result;
    const Game& game = *session.game;
    const std::string startup = pty.cut();
    result.startupBytes = startup.size();
    screens.diffed.feed(startup.data(), startup.size());

    static CellBuffer shown;  // what the previous frame presented
    const Cell* picture = session.screen;  // what this frame presents
    std::string naive;
    bool first = true;
    while (true) {
        const uint64_t allocationsBefore = allocationCount();
        const RunEnd end = stepSession(session, platform);
        // The end of a run (its outcome kept for the shell) is not frame work.
        if (game.loopCounter >= SettledFrame && end == RunEnd::Running)
            result.allocations += allocationCount() - allocationsBefore;
        const std::string bytes = pty.cut();
        const uint32_t frame = game.loopCounter;
        result.frames = frame;
        result.diffBytes += bytes.size();
        result.maxFrameBytes = std::max(result.maxFrameBytes, bytes.size());
        if (!first && changedCount(shown, picture) == 0) {
            ++result.unchangedFrames;
            result.maxUnchangedBytes = std::max(result.maxUnchangedBytes, bytes.size());
        }
        naive.clear();
        presentNaive(picture, Depth, naive);
        result.naiveBytes += naive.size();
        screens.diffed.feed(bytes.data(), bytes.size());
        screens.naive.feed(naive.data(), naive.size());
        const bool diffedOk = sameAsPicture(screens.diffed, picture);
        const bool naiveOk = sameAsPicture(screens.naive, picture);
        result.screenMismatches += !diffedOk;
        result.naiveMismatches += !naiveOk;
        if ((!diffedOk || !naiveOk) && result.firstBadFrame < 0) result.firstBadFrame = static_cast<int>(frame);
        std::copy(picture, picture + PictureCells, shown);
        first = false;
        if (end != RunEnd::Running) break;
    }
    return result;
}

struct OneCellCase {
    const char* name;
    int row;
    int col;
    bool newChar;    // change the character
    bool newColour;  // change the attribute
    bool lastCell;   // the terminal's last cell: written with autowrap off
};

constexpr OneCellCase OneCellCases[] = {
    {"middle, character", 25, 40, true, false, false},  {"middle, colour", 25, 40, false, true, false},
    {"middle, both", 25, 40, true, true, false},        {"bottom-right corner", 49, 79, true, true, true},
    {"top-left", 0, 0, true, true, false},              {"end of a row", 10, 79, true, true, false},
    {"start of a row", 30, 0, true, true, false},       {"bottom row", 49, 10, true, true, false},
};

struct OneCellResult {
    std::vector<std::string> lines;  // per case: bytes to change, bytes to change back
    size_t worst = 0;  // over every cell but the terminal's last
    const char* worstName = "";
    size_t lastCell = 0;
    size_t unchangedBytes = 0;
    uint32_t mismatches = 0;
};

// Presents `picture` with one cell changed, then the picture itself again.
OneCellResult measureOneCell(PtyCapture& pty, Platform& platform, Screens& screens, const CellBuffer& last) {
    OneCellResult result;
    static CellBuffer picture;
    std::copy(last, last + PictureCells, picture);
    auto present = [&](const CellBuffer& cells) {
        platform.present(cells, GameSummary{});
        const std::string bytes = pty.cut();
        if (std::getenv("KOVA_BENCH_DUMP") != nullptr) {  // shows what each one-cell present wrote
            for (unsigned char c : bytes) std::fprintf(stderr, c < 32 || c > 126 ? "\\x%02x" : "%c", c);
            std::fprintf(stderr, "\n");
        }
        screens.diffed.feed(bytes.data(), bytes.size());
        result.mismatches += !sameAsPicture(screens.diffed, cells);
        return bytes.size();
    };
    present(picture);  // settles the screen on this picture
    result.unchangedBytes = present(picture);
    for (const OneCellCase& test : OneCellCases) {
        Cell& cell = picture[test.row * ScreenCols + test.col];
        const Cell before = cell;
        if (test.newChar) cell.ch = cell.ch == u'#' ? u'@' : u'#';
        if (test.newColour) cell.attr = static_cast<uint16_t>((cell.attr & 0xF0) == 0x40 ? 0x1E : 0x4E);
        const size_t there = present(picture);
        cell = before;
        const size_t back = present(picture);
        result.lines.push_back(std::string(test.name) + ": " + std::to_string(there) + ", back " +
                               std::to_string(back));
        if (test.lastCell) {
            result.lastCell = std::max(there, back);
            continue;
        }
        for (const size_t bytes : {there, back}) {
            if (bytes > result.worst) {
                result.worst = bytes;
                result.worstName = test.name;
            }
        }
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc == 2 ? argv[1] : "";
    Replay replay;
    std::string error;
    if (path.empty() || !loadReplay(path, replay, error)) {
        std::fprintf(stderr, "usage: kova_bench_terminal REPLAY\n%s\n", error.c_str());
        return 2;
    }

    GameBytes game;
    OneCellResult oneCell;
    int unknown = 0;
    FILE* report = nullptr;
    {
        PtyCapture pty(ScreenCols, ScreenRows, "xterm-256color");
        report = fdopen(dup(pty.reportFd()), "w");
        Screens screens;
        {
            auto session = std::make_unique<Session>();  // the bindings are unused: the replay holds buttons
            TerminalPlatform platform(replay.seed, session->bindings);
            NoReportBox noBox(platform);
            game = playGame(replay, pty, noBox, *session, screens);
            oneCell = measureOneCell(pty, platform, screens, session->screen);
            platform.close();
        }
        pty.cut();
        unknown = screens.diffed.unknownSequences();
    }

    const double meanDiff = static_cast<double>(game.diffBytes) / game.frames;
    const double meanNaive = static_cast<double>(game.naiveBytes) / game.frames;
    bool ok = true;
    FILE* out = report;
    std::fprintf(out, "Terminal bytes (%s, %u frames, TERM=xterm-256color, 80x50)\n", path.c_str(), game.frames);
    printInfo(out, "start-up bytes (title, modes, first screen)", std::to_string(game.startupBytes));
    printInfo(out, "largest frame, bytes", std::to_string(game.maxFrameBytes));
    printInfo(out, "naive presenter, mean bytes per frame", formatted("%.0f", meanNaive));
    ok &= printFigure(out, "diffed presenter, mean bytes per frame", formatted("%.1f", meanDiff),
                      "<= " + formatted("%.0f", meanNaive / RatioTarget), meanDiff * RatioTarget <= meanNaive);
    printInfo(out, "  ratio naive / diffed", formatted("%.0fx", meanNaive / meanDiff));
    ok &= printFigure(out, "unchanged frames (" + std::to_string(game.unchangedFrames) + "), most bytes",
                      std::to_string(std::max(game.maxUnchangedBytes, oneCell.unchangedBytes)), "0",
                      game.maxUnchangedBytes == 0 && oneCell.unchangedBytes == 0);
    ok &= printFigure(out, std::string("one-cell change, most bytes (") + oneCell.worstName + ")",
                      std::to_string(oneCell.worst), "<= 40", oneCell.worst <= OneCellBudget);
    ok &= printFigure(out, "frames whose screen differs from the picture",
                      std::to_string(game.screenMismatches + oneCell.mismatches) + " diffed, " +
                          std::to_string(game.naiveMismatches) + " naive",
                      "0", game.screenMismatches + oneCell.mismatches + game.naiveMismatches == 0);
    if (game.firstBadFrame >= 0) printInfo(out, "  first frame that differs", std::to_string(game.firstBadFrame));
    // Autowrap must be off while the last cell is written, or the terminal scrolls.
    printFigure(out, "  one-cell change in the terminal's last cell", std::to_string(oneCell.lastCell), "<= 40",
                oneCell.lastCell <= OneCellBudget);
    for (const std::string& line : oneCell.lines) printInfo(out, "  " + line, "");
    printInfo(out, "sequences the virtual terminal did not know", std::to_string(unknown));
    ok &= printFigure(out, "operator new calls in frames 3 and on", std::to_string(game.allocations), "0",
                      game.allocations == 0);
    std::fclose(report);
    return ok ? 0 : 1;
}
