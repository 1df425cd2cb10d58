// Terminal bytes of the display modes: plays a recorded game through the
// real terminal backend into pseudo-terminals of 80x50 (full, the yardstick),
// 80x24 (compact), 110x30
// (compact with the side panel) and 120x50 (full with the panel), frame by
// frame without pacing, and counts what each present writes. Every frame's
// stream goes through the virtual terminal, which must show the compact
// picture (or the full one) exactly.
//
//   kova_bench_compact REPLAY
//
// Byte counts and screens only, no timing: exit status 0 when every fact holds.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/alloc_counter.h"
#include "bench/figures.h"
#include "bench/naive_presenter.h"
#include "bench/pty_capture.h"
#include "bench/vterm.h"
#include "core/step/game.h"
#include "host/bindings.h"
#include "host/replay.h"
#include "host/report.h"
#include "host/terminal/display_layout.h"
#include "host/terminal/terminal_platform.h"

namespace {

struct Size {
    const char* name;
    int cols, rows;
};

constexpr Size Sizes[] = {{"full 80x50 (as before)", 80, 50}, {"compact 80x24", 80, 24}, {"compact + panel 110x30", 110, 30}, {"full + panel 120x50", 120, 50}};

struct Bytes {
    uint64_t frames = 0;
    uint64_t total = 0;
    size_t largest = 0;
    uint64_t unchanged = 0;          // frames whose picture and panel did not change
    size_t mostUnchanged = 0;        // bytes written by the worst of them
    uint64_t mismatches = 0;         // frames whose screen is not the rule's picture
    uint64_t allocations = 0;        // operator new calls in presents from frame 3 on
};

bool samePicture(const Cell* a, const Cell* b) {
    for (int i = 0; i < ScreenCells; ++i)
        if (a[i].ch != b[i].ch || a[i].attr != b[i].attr) return false;
    return true;
}

bool showsRule(const VTerm& term, const DisplayLayout& layout, const Cell* picture) {
    static Cell compact[CompactCells];
    const Cell* cells = picture;
    if (layout.mode == DisplayMode::Compact) {
        compactPicture(picture, compact);
        cells = compact;
    }
    for (int row = 0; row < layout.height; ++row)
        for (int col = 0; col < ScreenCols; ++col)
            if (!looksSame(term.at(layout.originY + row, layout.originX + col),
                           expectedLook(cells[row * ScreenCols + col], ColourDepth::Sixteen)))
                return false;
    return true;
}

Bytes play(const Replay& replay, const Size& size) {
    Bytes result;
    auto game = std::make_unique<Game>();
    KeyBindings bindings;
    PtyCapture pty(size.cols, size.rows, "xterm-256color");
    VTerm term(size.cols, size.rows);
    {
        TerminalPlatform platform(replay.seed, bindings);
        if (!platform.open()) return result;
        const DisplayLayout layout = platform.layout();
        startGame(*game, platform.tickCount());
        const std::string startup = pty.cut();
        term.feed(startup.data(), startup.size());
        ReplayCursor cursor(replay);
        static Cell previous[ScreenCells];
        GameClock previousClock{};
        for (uint64_t frame = 0; frame < replay.totalFrames; ++frame) {
            const uint64_t allocationsBefore = allocationCount();
            GameSummary summary{};
            summarizePlayer(game->players[0], summary);
            platform.present(game->cellBuffer, summary);
            if (frame >= 3) result.allocations += allocationCount() - allocationsBefore;
            const std::string bytes = pty.cut();
            term.feed(bytes.data(), bytes.size());
            result.frames += 1;
            result.total += bytes.size();
            result.largest = std::max(result.largest, bytes.size());
            result.mismatches += !showsRule(term, layout, game->cellBuffer);
            const GameClock clock = game->players[0].clock;
            const bool panelSame = !layout.panel || (clock.minutes == previousClock.minutes &&
                                                     clock.seconds == previousClock.seconds &&
                                                     clock.frames == previousClock.frames);
            if (frame > 0 && panelSame && samePicture(previous, game->cellBuffer)) {
                result.unchanged += 1;
                result.mostUnchanged = std::max(result.mostUnchanged, bytes.size());
            }
            std::copy(game->cellBuffer, game->cellBuffer + ScreenCells, previous);
            previousClock = clock;
            const FrameInput input = cursor.next();
            const ButtonBits raw[2] = {input.keys, 0};
            stepGame(*game, raw);
        }
        platform.restoreTerminal();
    }
    pty.cut();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc == 2 ? argv[1] : "";
    Replay replay;
    std::string error;
    if (path.empty() || !loadReplay(path, replay, error)) {
        std::fprintf(stderr, "usage: kova_bench_compact REPLAY\n%s\n", error.c_str());
        return 2;
    }
    FILE* out = fdopen(dup(fileno(stdout)), "w");
    std::fprintf(out, "Terminal bytes by display mode (%s, %llu frames, TERM=xterm-256color)\n", path.c_str(),
                 static_cast<unsigned long long>(replay.totalFrames));
    bool ok = true;
    for (const Size& size : Sizes) {
        const Bytes bytes = play(replay, size);
        const double mean = bytes.frames ? static_cast<double>(bytes.total) / bytes.frames : 0;
        std::fprintf(out, " %s\n", size.name);
        printInfo(out, "  mean bytes per frame", formatted("%.1f", mean));
        printInfo(out, "  largest frame, bytes", std::to_string(bytes.largest));
        ok &= printFigure(out, "  unchanged frames (" + std::to_string(bytes.unchanged) + "), most bytes",
                          std::to_string(bytes.mostUnchanged), "0", bytes.mostUnchanged == 0);
        ok &= printFigure(out, "  frames whose screen is not the rule's picture", std::to_string(bytes.mismatches),
                          "0", bytes.mismatches == 0);
        ok &= printFigure(out, "  operator new calls in presents, frame 3 on", std::to_string(bytes.allocations),
                          "0", bytes.allocations == 0);
    }
    std::fclose(out);
    return ok ? 0 : 1;
}
