// Frame work and headless throughput, with Google Benchmark.
//
// Frame work: one iteration of the frame loop without the wait and the present
// (input sampling from the headless platform, button derivation, clear, flush,
// both players, actors) on four states taken from a real game: the intro, the
// busiest play frame, the frame after a four-row clear that empties the well
// (40 particles and the banner), and a frame that flushes a full draw queue.
// Every timed frame starts from the same saved state; the median of single
// frames is the figure.
//
// Throughput: the long replay through the headless runner, frames per second
// and the multiple of real time; operator new calls after the third frame.
//
//   kova_bench_frame LONG_REPLAY PLAY_REPLAY [google benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/figures.h"
#include "field/field.h"
#include "fx/effects.h"
#include "game/globals.h"
#include "game/lifecycle.h"
#include "host/frame_loop.h"
#include "host/headless/headless_platform.h"
#include "host/headless/runner.h"
#include "host/input.h"
#include "render/cells.h"
#include "render/queue.h"
#include "render/view.h"

namespace {

constexpr double FrameBudgetUs = 16.0;
constexpr double RealTimeTarget = 2000.0;
constexpr uint32_t IntroFrame = 40;

// Every global the frame touches.
struct Snapshot {
    PlayerState players[2];
    FieldCell wells[2 * WellCells];
    Cell cells[ScreenCols * ScreenRows];
    DrawQueueStorage queue;
    Actor actors[ActorPoolSize];
    uint32_t effectRng, loops, sectionLimits[10];
    ButtonBits held[2], pressed[2];
    uint8_t released[2], softDrop[2], drop[2], step, run;
};

void save(Snapshot& s) {
    std::memcpy(static_cast<void*>(s.players), players, sizeof players);
    std::memcpy(s.wells, wellStorage, sizeof wellStorage);
    std::memcpy(s.cells, CellBuffer, sizeof CellBuffer);
    std::memcpy(static_cast<void*>(&s.queue), &DrawQueue, sizeof DrawQueue);
    std::memcpy(static_cast<void*>(s.actors), ActorPool, sizeof ActorPool);
    std::memcpy(s.sectionLimits, sectionTimeLimit, sizeof sectionTimeLimit);
    s.effectRng = effectRngState;
    s.loops = loopCounter;
    std::copy(heldButtons, heldButtons + 2, s.held);
    std::copy(pressedButtons, pressedButtons + 2, s.pressed);
    std::copy(downReleased, downReleased + 2, s.released);
    std::copy(softDropFrames, softDropFrames + 2, s.softDrop);
    std::copy(dropRows, dropRows + 2, s.drop);
    s.step = stepMode;
    s.run = running;
}

void restore(const Snapshot& s) {
    std::memcpy(static_cast<void*>(players), s.players, sizeof players);
    std::memcpy(wellStorage, s.wells, sizeof wellStorage);
    std::memcpy(CellBuffer, s.cells, sizeof CellBuffer);
    std::memcpy(static_cast<void*>(&DrawQueue), &s.queue, sizeof DrawQueue);
    std::memcpy(static_cast<void*>(ActorPool), s.actors, sizeof ActorPool);
    std::memcpy(sectionTimeLimit, s.sectionLimits, sizeof sectionTimeLimit);
    effectRngState = s.effectRng;
    loopCounter = s.loops;
    std::copy(s.held, s.held + 2, heldButtons);
    std::copy(s.pressed, s.pressed + 2, pressedButtons);
    std::copy(s.released, s.released + 2, downReleased);
    std::copy(s.softDrop, s.softDrop + 2, softDropFrames);
    std::copy(s.drop, s.drop + 2, dropRows);
    stepMode = s.step;
    running = s.run;
}

// The loop's steps 2 to 10 without the present.
void frameWork(ConsoleHost& host) {
    loopCounter += 1;
    sampleInput(host);
    stepGame(host);
}

// A game driven frame by frame from a replay, on the headless platform.
struct Game {
    HeadlessPlatform platform;
    ConsoleHost host{};
    Replay replay;
    ReplayCursor cursor;

    explicit Game(const Replay& r) : platform(r.seed), replay(r), cursor(replay) {
        resetGame();
        host.platform = &platform;
        startUp(host);
    }
    void step() {
        platform.setFrameInput(cursor.next());
        frameWork(host);
    }
};

Snapshot introState, playState, clearState, fullQueueState;
std::string stateProblem;  // why a state could not be built

void buildStates(const Replay& play) {
    Game game(play);
    while (loopCounter < IntroFrame) game.step();
    save(introState);
    if (players[0].phase != PhaseIntro) stateProblem = "frame 40 is not in the intro";

    // The busiest play frame: the fullest well with a piece in the air.
    int best = -1;
    while (loopCounter < play.totalFrames && endTest() == LoopEnd::Running) {
        game.step();
        if (players[0].phase == PhaseFall && players[0].filledCells > best) {
            best = players[0].filledCells;
            save(playState);
        }
    }
    if (best < 0) stateProblem = "the play replay never reaches a falling piece";

    // Four full rows and nothing else: clearing them empties the well.
    restore(playState);
    PlayerState& p = players[0];
    for (int row = 1; row <= p.rows - 2; ++row)
        for (int col = 1; col <= p.cols - 2; ++col) cellAt(p, row, col) = FieldCell{};
    for (int row = 1; row <= 4; ++row)
        for (int col = 1; col <= p.cols - 2; ++col)
            cellAt(p, row, col) = FieldCell{0, static_cast<uint8_t>(2 + col % 7), 0, 0, 0};
    checkLines(p);
    game.platform.setFrameInput(FrameInput{});
    frameWork(game.host);  // the particles' first step queues their sprites
    save(clearState);
    if (liveActorCount() != 41) stateProblem = "the four-row clear left " + std::to_string(liveActorCount()) + " actors";

    // The play frame with enough line-clear particles in the air that their
    // requests fill the queue: the next frame flushes 128 and drops the rest.
    restore(playState);
    for (int k = 0; liveActorCount() + static_cast<int>(DrawQueue.count) < 2 * static_cast<int>(DrawQueueSize); ++k)
        spawnLineBurst(players[0], 1 + k % 4, k % 4);
    game.platform.setFrameInput(FrameInput{});
    frameWork(game.host);
    save(fullQueueState);
    if (DrawQueue.count != DrawQueueSize) stateProblem = "the draw queue did not fill";
}

std::map<std::string, double> medianUs;  // per state

void frameBench(benchmark::State& state, const Snapshot* start, const char* name) {
    HeadlessPlatform platform(0);
    ConsoleHost host{};
    host.platform = &platform;
    host.input = platform.standardInput();
    std::vector<double> times;
    times.reserve(1 << 20);
    for (auto _ : state) {
        restore(*start);
        const auto t0 = std::chrono::steady_clock::now();
        frameWork(host);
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
Throughput throughput;

void headlessLong(benchmark::State& state) {
    for (auto _ : state) {
        uint64_t atThird = 0, latest = 0;
        HeadlessSettings settings;
        settings.seed = longReplay.seed;
        settings.afterFrame = [&] {
            latest = allocationCount();
            if (loopCounter == 3) atThird = latest;
        };
        const auto t0 = std::chrono::steady_clock::now();
        const HeadlessResult result = runReplay(longReplay, settings);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        throughput.frames = result.frames;
        throughput.framesPerSecond.push_back(result.frames / seconds);
        throughput.allocations = std::max(throughput.allocations, latest - atThird);
        state.counters["fps"] = result.frames / seconds;
        state.counters["x_realtime"] = result.frames / seconds / 60.0;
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
        const Snapshot* state;
    } frames[] = {{"intro", &introState},
                  {"busy play", &playState},
                  {"four-row clear, 40 particles, banner", &clearState},
                  {"full draw queue (128)", &fullQueueState}};
    for (const auto& frame : frames)
        benchmark::RegisterBenchmark(("frame/" + std::string(frame.name)).c_str(), frameBench, frame.state,
                                     frame.name)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("headless/long replay", headlessLong)
        ->Iterations(1)
        ->Repetitions(3)
        ->Unit(benchmark::kMillisecond);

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
                          ">= 2000x", fps / 60 >= RealTimeTarget);
        ok &= printFigure(stdout, "operator new calls after frame 3", std::to_string(throughput.allocations), "0",
                          throughput.allocations == 0);
    }
    return ok ? 0 : 1;
}
