// Frame work and headless throughput, with Google Benchmark.
//
// Frame work: one live frame without the wait and the present (the game
// stepped: buttons derived, both players, actors; its own picture copied from
// the one presented last; then the picture the step made drawn for the screen,
// as the session presents it at once) on four states taken from a real game: the intro, the busiest play
// frame, the frame after a four-row clear that empties the well (40 particles
// and the banner), and a frame that flushes a full draw queue. Every timed
// frame starts from a copy of the same saved game; the median of single
// frames is the figure.
//
// Jumps: the long replay watched as the viewer watches it, moved by the
// session's seek (copies of the game every SeekEvery frames, re-run unseen
// from the last one) and its picture drawn: the first jump to the end, with
// no copies yet, then jumps about the game once it has run there.
//
// Throughput: the long replay through the headless runner (no trace, no dump,
// so no picture is built), frames per second and the multiple of real time;
// operator new calls after the third frame. Beside it, for comparison, the
// same run with a picture built every frame (what a caller that watches asks).
//
//   kova_bench_frame LONG_REPLAY PLAY_REPLAY [google benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/figures.h"
#include "core/field/field.h"
#include "core/fx/effects.h"
#include "core/step/game.h"
#include "core/step/phase.h"
#include "host/headless/runner.h"
#include "host/replay.h"
#include "host/session.h"
#include "core/render/queue.h"

namespace {

constexpr double FrameBudgetUs = 16.0;
constexpr double RealTimeTarget = 8000.0;
constexpr uint32_t IntroFrame = 40;

// A live frame without the wait and the present, as the session runs it: the
// game stepped, its own picture the one presented last (copied, not drawn
// again), then the picture the step made drawn for the screen.
void frameWork(Game& game, const FrameInput& input, CellBuffer& screen) {
    const ButtonBits raw[2] = {input.keys, 0};
    stepGame(game, raw, Picture::Skip);
    std::memcpy(game.cellBuffer, screen, sizeof screen);
    drawPicture(game, screen);
}

// One frame with no key held, for the states built by hand.
void idleFrame(Game& game) {
    const ButtonBits raw[2] = {0, 0};
    stepGame(game, raw, Picture::Draw);
}

// A game is a value: each saved state is a copy of one.
Game introState, playState, clearState, fullQueueState;
std::string stateProblem;  // why a state could not be built

void buildStates(const Replay& play) {
    ReplayCursor cursor(play);
    static CellBuffer screen;
    auto game = std::make_unique<Game>();
    startGame(*game, play.seed);
    while (game->loopCounter < IntroFrame) frameWork(*game, cursor.next(), screen);
    introState = *game;
    if (game->players[0].phase != PhaseIntro) stateProblem = "frame 40 is not in the intro";

    // The busiest play frame: the fullest well with a piece in the air.
    int best = -1;
    while (game->loopCounter < play.totalFrames && !gameOver(*game)) {
        frameWork(*game, cursor.next(), screen);
        const PlayerState& p = game->players[0];
        if (p.phase == PhaseFall && p.filledCells > best) {
            best = p.filledCells;
            playState = *game;
        }
    }
    if (best < 0) stateProblem = "the play replay never reaches a falling piece";

    // Four full rows and nothing else: clearing them empties the well.
    *game = playState;
    PlayerState& p = game->players[0];
    for (int row = 1; row <= p.rows - 2; ++row)
        for (int col = 1; col <= p.cols - 2; ++col) cellAt(p, row, col) = FieldCell{};
    for (int row = 1; row <= 4; ++row)
        for (int col = 1; col <= p.cols - 2; ++col)
            cellAt(p, row, col) = FieldCell{0, static_cast<uint8_t>(2 + col % 7), 0, 0, 0};
    checkLines(*game, p);
    idleFrame(*game);  // the particles' first step queues their sprites
    clearState = *game;
    const int clearActors = liveActorCount(game->actorPool);
    if (clearActors != 41) stateProblem = "the four-row clear left " + std::to_string(clearActors) + " actors";

    // The play frame with enough line-clear particles in the air that their
    // requests fill the queue: the next frame flushes 128 and drops the rest.
    *game = playState;
    for (int k = 0; liveActorCount(game->actorPool) + static_cast<int>(game->drawQueue.count) <
                    2 * static_cast<int>(DrawQueueSize);
         ++k)
        spawnLineBurst(game->actorPool, game->players[0], 1 + k % 4, k % 4);
    idleFrame(*game);
    fullQueueState = *game;
    if (game->drawQueue.count != DrawQueueSize) stateProblem = "the draw queue did not fill";
}

std::map<std::string, double> medianUs;  // per state

void frameBench(benchmark::State& state, const Game* start, const char* name) {
    const FrameInput none{};  // no keys held in the timed frames
    static CellBuffer screen;
    auto game = std::make_unique<Game>();
    std::vector<double> times;
    times.reserve(1 << 20);
    for (auto _ : state) {
        *game = *start;
        const auto t0 = std::chrono::steady_clock::now();
        frameWork(*game, none, screen);
        const auto t1 = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        if (times.size() < times.capacity()) times.push_back(seconds * 1e6);
    }
    std::sort(times.begin(), times.end());
    const double median = times.empty() ? 0 : times[times.size() / 2];
    state.counters["median_us"] = median;
    state.counters["p99_us"] = times.empty() ? 0 : times[times.size() * 99 / 100];
    medianUs[name] = median;
}

Replay longReplay;
struct Throughput {
    std::vector<double> framesPerSecond;
    uint32_t frames = 0;
    uint64_t allocations = 0;
};
Throughput throughput;      // as `kova --headless` runs it: no picture is built
Throughput everyPicture;    // for comparison: a picture every frame, as callers that watch ask

void headlessLong(benchmark::State& state, bool pictures) {
    Throughput& figures = pictures ? everyPicture : throughput;
    auto game = std::make_unique<Game>();
    for (auto _ : state) {
        uint64_t atThird = 0, latest = 0;
        HeadlessSettings settings;
        settings.seed = longReplay.seed;
        settings.everyPicture = pictures;
        settings.afterFrame = [&](const Game& g) {
            latest = allocationCount();
            if (g.loopCounter == 3) atThird = latest;
        };
        const auto t0 = std::chrono::steady_clock::now();
        const HeadlessResult result = runReplay(longReplay, settings, *game);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        figures.frames = result.frames;
        figures.framesPerSecond.push_back(result.frames / seconds);
        figures.allocations = std::max(figures.allocations, latest - atThird);
        state.counters["fps"] = result.frames / seconds;
        state.counters["x_realtime"] = result.frames / seconds / 60.0;
    }
}

// A platform that shows nothing, and a viewer without keys: the session as a viewer runs it.
struct QuietViewer : Platform, ViewerHost {
    bool open() override { return true; }
    void close() override {}
    FrameSample sample(bool) override { return FrameSample{}; }
    void present(const CellBuffer&, const GameSummary&) override {}
    int64_t now() override { return 0; }
    void sleepUntil(int64_t) override {}
    uint32_t tickCount() override { return 0; }
    bool report(const char16_t*, const char16_t*) override { return false; }
    int takeViewerKeys(uint16_t*, int) override { return 0; }
};

std::map<std::string, std::vector<double>> seekMs;  // by jump
using Kind = SeekTarget::Kind;
const struct {
    const char* name;
    SeekTarget target;
} Jumps[] = {
    {"to the end, from the start, no copies yet", {Kind::End, 0}},
    {"back to level 500", {Kind::Level, 500}},
    {"on to section 10", {Kind::Section, 10}},
    {"to the end again, with the copies", {Kind::End, 0}},
    {"back to a copy's last frame (2047 frames re-run)", {Kind::Frame, 13 * SeekEvery - 1}},
    {"to the first frame", {Kind::Frame, 0}},
};

void seekLong(benchmark::State& state) {
    for (auto _ : state) {
        QuietViewer viewer;
        auto session = std::make_unique<Session>();
        session->replay = longReplay;
        session->watching = true;
        session->offerPlayAgain = false;
        session->viewerKeys = &viewer;
        session->seed = longReplay.seed;
        startSession(*session, viewer);
        CellBuffer screen;
        for (const auto& jump : Jumps) {
            const auto t0 = std::chrono::steady_clock::now();
            seekSession(*session, jump.target);
            drawPicture(*session->game, screen);
            seekMs[jump.name].push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    Replay playReplay;
    std::string error;
    if (argc < 3 || !loadReplay(argv[1], longReplay, error) || !loadReplay(argv[2], playReplay, error)) {
        std::fprintf(stderr, "usage: kova_bench_frame LONG_REPLAY PLAY_REPLAY [benchmark flags]\n%s\n",
                     error.c_str());
        return 2;
    }
    buildStates(playReplay);
    if (!stateProblem.empty()) {
        std::fprintf(stderr, "kova_bench_frame: %s\n", stateProblem.c_str());
        return 1;
    }
    const struct {
        const char* name;
        const Game* state;
    } frames[] = {{"intro", &introState},
                  {"busy play", &playState},
                  {"four-row clear, 40 particles, banner", &clearState},
                  {"full draw queue (128)", &fullQueueState}};
    for (const auto& frame : frames)
        benchmark::RegisterBenchmark(("frame/" + std::string(frame.name)).c_str(), frameBench, frame.state,
                                     frame.name)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("headless/long replay", headlessLong, false)
        ->Iterations(1)
        ->Repetitions(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("headless/long replay, every picture", headlessLong, true)
        ->Iterations(1)
        ->Repetitions(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("seek/long replay", seekLong)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

    int benchArgc = argc - 2;
    std::vector<char*> benchArgv{argv[0]};
    benchArgv.insert(benchArgv.end(), argv + 3, argv + argc);
    benchmark::Initialize(&benchArgc, benchArgv.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nFrame work (median of single frames, no wait, no present)\n");
    double worst = 0;
    for (const auto& frame : frames) {
        if (!medianUs.count(frame.name)) continue;
        printInfo(stdout, frame.name, formatted("%.2f us", medianUs[frame.name]));
        worst = std::max(worst, medianUs[frame.name]);
    }
    bool ok = true;
    if (!medianUs.empty())
        ok &= printFigure(stdout, "worst state, median", formatted("%.2f us", worst), "<= 16 us",
                          worst <= FrameBudgetUs);
    if (!throughput.framesPerSecond.empty()) {
        const double fps = median(throughput.framesPerSecond);
        std::printf("Headless throughput (%s, %u frames, median of %zu runs)\n", argv[1], throughput.frames,
                    throughput.framesPerSecond.size());
        printInfo(stdout, "frames per second", formatted("%.0f", fps));
        ok &= printFigure(stdout, "multiple of real time (60 frames/s)", formatted("%.0fx", fps / 60),
                          formatted(">= %.0fx", RealTimeTarget), fps / 60 >= RealTimeTarget);
        ok &= printFigure(stdout, "operator new calls after frame 3", std::to_string(throughput.allocations), "0",
                          throughput.allocations == 0);
    }
    if (!everyPicture.framesPerSecond.empty()) {
        const double fps = median(everyPicture.framesPerSecond);
        printInfo(stdout, "with a picture every frame, frames per second", formatted("%.0f", fps));
        printInfo(stdout, "  multiple of real time", formatted("%.0fx", fps / 60));
        ok &= printFigure(stdout, "  operator new calls after frame 3", std::to_string(everyPicture.allocations),
                          "0", everyPicture.allocations == 0);
    }
    if (!seekMs.empty()) {
        std::printf("Jumps in the long game as the viewer makes them, picture included (median of %zu runs)\n",
                    seekMs.begin()->second.size());
        double worstJump = 0;
        for (const auto& jump : Jumps) {
            const double ms = median(seekMs[jump.name]);
            printInfo(stdout, jump.name, formatted("%.2f ms", ms));
            worstJump = std::max(worstJump, ms);
        }
        ok &= printFigure(stdout, "slowest jump", formatted("%.2f ms", worstJump), "<= 100 ms", worstJump <= 100);
    }
    return ok ? 0 : 1;
}
