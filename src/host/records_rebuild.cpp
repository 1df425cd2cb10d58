// kova --records: the index listed, or rebuilt first from the replay files.
#include "host/records_rebuild.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/step/game.h"
#include "host/headless/runner.h"
#include "host/kept_games.h"
#include "host/records_file.h"
#include "host/replay.h"

namespace fs = std::filesystem;

namespace {

// The format version a replay file's header names; 0 when it has none.
uint64_t replayFileVersion(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string line;
    while (std::getline(file, line) && line.size() <= MaxReplayLineLength) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        constexpr std::string_view Header = "kova-replay ";
        uint64_t version = 0;
        std::string_view text(line);
        if (text.substr(0, Header.size()) != Header) return 0;
        return parseNumber(text.substr(Header.size()), false, 0xFFFFFFFFu, version) ? version : 0;
    }
    return 0;
}

}  // namespace

bool rebuildGameRecords(const std::string& gamesFolder, const std::string& indexPath, std::FILE* err,
                        RebuildSummary& summary, std::string& error) {
    summary = RebuildSummary{};
    std::vector<std::string> names;
    std::error_code failure;
    for (fs::directory_iterator entry(gamesFolder, failure), end; !failure && entry != end; entry.increment(failure))
        if (entry->is_regular_file(failure) && isReplayFileName(entry->path().filename().string()))
            names.push_back(entry->path().filename().string());
    if (failure && failure != std::errc::no_such_file_or_directory) {
        error = gamesFolder + ": cannot list: " + failure.message();
        return false;
    }
    std::sort(names.begin(), names.end());
    std::vector<GameRecord> games;
    auto game = std::make_unique<Game>();
    for (const std::string& name : names) {
        const std::string path = (fs::path(gamesFolder) / name).string();
        const uint64_t version = replayFileVersion(path);
        Replay replay;
        std::string why;
        if (version > 1) why = path + ": kova-replay " + std::to_string(version) + " is newer than this kova reads";
        if (!why.empty() || !loadReplay(path, replay, why)) {
            std::fprintf(err, "kova: skipped %s\n", why.c_str());
            ++summary.skipped;
            continue;
        }
        HeadlessSettings settings;
        settings.seed = replay.seed;
        const HeadlessResult result = runReplay(replay, settings, *game);
        const PlayerState& player = game->players[0];
        int64_t start = 0;
        if (!startOfReplayFileName(name, start)) start = fileModifiedMs(path) - int64_t(result.frames) * 1000 / 60;
        games.push_back(recordOfGame(player, result.end, result.frames, replay.seed, start, name));
        if (result.stepped) games.back().marks |= MarkStepped;
        ++summary.kept;
    }
    std::stable_sort(games.begin(), games.end(),
                     [](const GameRecord& a, const GameRecord& b) { return a.startMs > b.startMs; });
    return writeGameRecords(indexPath, games, error);
}

int forgetGame(const std::string& name, std::FILE* out, std::FILE* err, EnvLookup env) {
    namespace fs = std::filesystem;
    const std::string index = recordsIndexPath(env);
    std::string path, error;
    if (index.empty() || !keptGamePath(name, env, path, error)) {
        std::fprintf(err, "kova: %s\n", error.empty() ? "no place for records: set HOME (or XDG_DATA_HOME)" : error.c_str());
        return 1;
    }
    const std::string file = fs::path(path).filename().string();
    std::vector<GameRecord> games;
    RecordsRead read;
    if (!loadGameRecords(index, games, read, error)) {
        std::fprintf(err, "kova: %s\n", error.c_str());
        return 1;
    }
    const auto entry = std::find_if(games.begin(), games.end(), [&](const GameRecord& g) { return g.file == file; });
    const fs::path kept = fs::path(gamesFolderPath(env)) / file;
    std::error_code failure;
    const bool hasFile = fs::is_regular_file(kept, failure);
    if (entry == games.end() && !hasFile) {
        std::fprintf(err, "kova: %s: no such game kept (kova --records lists them)\n", name.c_str());
        return 1;
    }
    if (hasFile && !fs::remove(kept, failure)) {
        std::fprintf(err, "kova: %s: cannot remove: %s\n", kept.string().c_str(), failure.message().c_str());
        return 1;
    }
    if (hasFile) std::fprintf(out, "removed %s\n", kept.string().c_str());
    if (entry != games.end()) {
        games.erase(entry);
        if (!writeGameRecords(index, games, error)) {
            std::fprintf(err, "kova: %s\n", error.c_str());
            return 1;
        }
        std::fprintf(out, "removed its entry from %s\n", index.c_str());
    }
    return 0;
}

int runRecords(bool json, bool rebuild, std::FILE* out, std::FILE* err, EnvLookup env, bool chart) {
    const std::string index = recordsIndexPath(env);
    const std::string folder = gamesFolderPath(env);
    if (index.empty()) {
        std::fprintf(err, "kova: no place for records: set HOME (or XDG_DATA_HOME)\n");
        return 1;
    }
    std::string error;
    if (rebuild) {
        RebuildSummary summary;
        if (!rebuildGameRecords(folder, index, err, summary, error)) {
            std::fprintf(err, "kova: %s\n", error.c_str());
            return 1;
        }
        std::fprintf(err, "kova: rebuilt %s from %d replay files%s\n", index.c_str(), summary.kept,
                     summary.skipped ? (", " + std::to_string(summary.skipped) + " skipped").c_str() : "");
    }
    std::vector<GameRecord> games;
    RecordsRead read;
    if (!loadGameRecords(index, games, read, error)) {
        std::fprintf(err, "kova: %s\n", error.c_str());
        return 1;
    }
    if (read.newer > 0)
        std::fprintf(err, "kova: %s: %d entries of a newer format left out\n", index.c_str(), read.newer);
    if (read.bad + read.torn > 0)
        std::fprintf(err, "kova: %s: %d damaged lines left out (kova --records --rebuild mends the index)\n",
                     index.c_str(), read.bad + read.torn);
    if (json) printRecordsJson(games, out);
    else if (chart) printRecordsChart(games, out);
    else printRecordsTable(games, folder, out);
    return 0;
}
