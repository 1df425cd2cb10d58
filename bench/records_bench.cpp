// The end of a kept game with a long history: 100,000 games in the index.
//
// What a player waits for between the game's last frame and the shell: the
// recording finished and put in place, the summary brought up to date, the
// personal best judged, the index entry appended (both files synced), the
// summary saved. Each iteration ends a new game of 600 frames; setting it up
// (beginKeptGame, its frames) is not timed. Beside it, informative: the same
// end when the summary is missing (the first end after it was removed, which
// reads the whole index once) and kova --records' reading of the index.
//
//   kova_bench_records [benchmark flags]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "core/step/game.h"
#include "host/kept_games.h"
#include "host/records.h"

namespace fs = std::filesystem;

namespace {

constexpr int IndexGames = 100000;
constexpr double EndTargetMs = 50;

std::string dataHome;
const char* benchEnv(const char* name) { return std::strcmp(name, "XDG_DATA_HOME") == 0 ? dataHome.c_str() : nullptr; }

// An index of IndexGames varied games, as appends would have left it.
void writeIndex(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::string text;
    for (int i = 0; i < IndexGames; ++i) {
        GameRecord game;
        game.startMs = 1777636800123 + int64_t(i) * 600000;
        game.seed = static_cast<uint32_t>(i * 2654435761u);
        game.end = i % 7 == 0 ? RunEnd::Quit : RunEnd::GameOver;
        game.level = static_cast<uint16_t>(i * 37 % 1000);
        game.score = static_cast<uint32_t>(game.level) * 1000;
        game.grade = static_cast<uint16_t>(i % 19);
        game.clock = 20000 + static_cast<uint32_t>(i % 5000) * 7;
        game.frames = game.clock + 300;
        for (int m = 0; m < MedalCount; ++m) game.medals[m] = static_cast<uint8_t>((i + m) % 4);
        game.sectionCount = static_cast<uint8_t>(game.level / 100);
        for (int s = 0; s < game.sectionCount; ++s) game.sections[s] = 3000 + static_cast<uint32_t>(s) * 11;
        game.file = replayFileName(game.startMs, 4242);
        text += formatRecordLine(game) + "\n";
    }
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<double> endMs;
int64_t nextStart = 1900000000000;

// One game of 600 frames begun and played, untimed; its end, timed.
void endOfGame(benchmark::State& state, bool summaryMissing, std::vector<double>* times) {
    KeptGames kept;
    std::string error;
    if (!setUpKeptGames(kept, false, benchEnv, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto game = std::make_unique<Game>();
    const auto play = [&] {
        if (summaryMissing) fs::remove(recordsSummaryPath(kept.indexPath));
        if (!beginKeptGame(kept, nextStart += 1000, error)) return false;
        startGame(*game, 7);
        for (int i = 0; i < 600; ++i) {
            FrameInput input{};
            input.keys = i % 9 < 3 ? BtnLeft : 0;
            recordFrame(kept.recorder, 7, input, int64_t(i) * 16666667);
            ++game->loopCounter;
        }
        return true;
    };
    // The usual end follows an earlier one, which left the summary.
    KeptGame earlier;
    if (!summaryMissing && !(play() && endKeptGame(kept, *game, RunEnd::GameOver, earlier, error))) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!play()) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        KeptGame result;
        const bool ended = endKeptGame(kept, *game, RunEnd::GameOver, result, error);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!ended) {
            state.SkipWithError(error.c_str());
            break;
        }
        if (times != nullptr) times->push_back(ms);
    }
}

void readIndex(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        std::vector<GameRecord> games;
        RecordsRead read;
        std::string error;
        loadGameRecords(path, games, read, error);
        benchmark::DoNotOptimize(games.data());
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path folder = fs::temp_directory_path() / ("kova_bench_records_" + std::to_string(::getpid()));
    dataHome = folder.string();
    const std::string index = recordsIndexPath(benchEnv);
    writeIndex(index);
    std::vector<double> firstEndMs;

    benchmark::RegisterBenchmark("records/end of a game, 100000 games in the index", endOfGame, false, &endMs)
        ->Iterations(40)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("records/end of a game, summary missing", endOfGame, true, &firstEndMs)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("records/read the whole index (kova --records)", readIndex, index)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code failure;
    fs::remove_all(folder, failure);

    bool ok = true;
    std::printf("\nEnd of a kept game, %d games in the index (median of %zu games)\n", IndexGames, endMs.size());
    if (!endMs.empty()) {
        ok &= printFigure(stdout, "end of a game", formatted("%.2f ms", median(endMs)),
                          formatted("<= %.0f ms", EndTargetMs), median(endMs) <= EndTargetMs);
        printInfo(stdout, "  slowest of them", formatted("%.2f ms", *std::max_element(endMs.begin(), endMs.end())));
    }
    if (!firstEndMs.empty())
        printInfo(stdout, "end of a game with the summary missing", formatted("%.0f ms", median(firstEndMs)));
    return ok ? 0 : 1;
}
