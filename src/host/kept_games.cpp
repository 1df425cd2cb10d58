#include "host/kept_games.h"

#include <filesystem>
#include <vector>

bool keptGamePath(const std::string& name, EnvLookup env, std::string& path, std::string& error) {
    namespace fs = std::filesystem;
    path = name;
    const std::string folder = gamesFolderPath(env);
    std::error_code failure;
    if (name != "best" && name != "last") {
        const bool bare = fs::path(name).filename() == fs::path(name) && name != "-";
        if (bare && !folder.empty() && !fs::exists(name, failure) && fs::exists(fs::path(folder) / name, failure))
            path = (fs::path(folder) / name).string();
        return true;
    }
    path.clear();
    std::vector<GameRecord> games;
    RecordsRead read;
    const std::string index = recordsIndexPath(env);
    if (index.empty()) {
        error = name + ": no games are kept (set HOME or XDG_DATA_HOME)";
        return false;
    }
    if (!loadGameRecords(index, games, read, error)) return false;
    const std::vector<GameRecord> best = bestGames(games, 1);
    const GameRecord* game = name == "last" ? (games.empty() ? nullptr : &games[0]) : (best.empty() ? nullptr : &best[0]);
    if (game == nullptr) {
        error = name + ": no game kept yet (kova --records lists them)";
        return false;
    }
    path = (fs::path(folder) / game->file).string();
    return true;
}

bool setUpKeptGames(KeptGames& kept, bool noSave, EnvLookup env, std::string& error) {
    kept.on = false;
    if (noSave) return true;
    kept.gamesFolder = gamesFolderPath(env);
    kept.indexPath = recordsIndexPath(env);
    if (kept.gamesFolder.empty() || kept.indexPath.empty()) {
        error = "games are not kept: no place for them (set HOME or XDG_DATA_HOME)";
        return false;
    }
    kept.on = true;
    return true;
}

bool beginKeptGame(KeptGames& kept, int64_t startMs, std::string& error) {
    if (!kept.on) return true;
    kept.recorder = ReplayRecorder{};
    kept.startMs = startMs;
    std::string path;
    if (!newReplayPath(kept.gamesFolder, startMs, path, error)) return false;
    return openRecording(kept.recorder, path, false, error);
}

bool endKeptGame(KeptGames& kept, const Game& game, RunEnd end, uint8_t marks, KeptGame& result,
                 std::string& error) {
    result = KeptGame{};
    if (kept.recorder.fd < 0) return true;  // not kept
    if (!finishRecording(kept.recorder, game.startTick, error)) return false;
    const std::string file = std::filesystem::path(kept.recorder.path).filename().string();
    result.record = recordOfGame(game.players[0], end, game.loopCounter, game.startTick, kept.startMs, file);
    result.record.marks |= marks;
    std::vector<GameRecord> earlier;
    RecordsRead read;
    std::string readError;
    // An index that cannot be read judges no best, but the entry is still added.
    const bool readable = loadGameRecords(kept.indexPath, earlier, read, readError);
    if (!appendGameRecord(kept.indexPath, result.record, error)) return false;
    result.indexed = true;
    if (readable) result.bestLine = personalBestLine(result.record, personalBest(earlier, result.record));
    return true;
}
