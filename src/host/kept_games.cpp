#include "host/kept_games.h"

#include <filesystem>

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
    const std::string index = recordsIndexPath(env);
    if (index.empty()) {
        error = name + ": no games are kept (set HOME or XDG_DATA_HOME)";
        return false;
    }
    // The best is in the records' summary; the newest needs the index itself.
    std::vector<GameRecord> games;
    RecordsRead read;
    RecordsSummary summary;
    const GameRecord* game = nullptr;
    if (name == "best") {
        if (!loadRecordsSummary(index, summary, error)) return false;
        if (summary.hasBest) game = &summary.best;
    } else {
        if (!loadGameRecords(index, games, read, error)) return false;
        if (!games.empty()) game = &games[0];
    }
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
    const std::string ignored = ignoredPathVariables(env);
    kept.gamesFolder = gamesFolderPath(env);
    kept.indexPath = recordsIndexPath(env);
    if (kept.gamesFolder.empty() || kept.indexPath.empty()) {
        error = "games are not kept: no place for them (set HOME or XDG_DATA_HOME)" +
                (ignored.empty() ? "" : "; " + ignored);
        return false;
    }
    kept.on = true;
    if (ignored.empty()) return true;
    error = ignored;  // kept elsewhere, and said once
    return false;
}

bool beginKeptGame(KeptGames& kept, int64_t startMs, std::string& error) {
    if (!kept.on) return true;
    kept.recorder = ReplayRecorder{};
    kept.startMs = startMs;
    std::string path;
    if (!newReplayPath(kept.gamesFolder, startMs, path, error)) return false;
    return openRecording(kept.recorder, path, false, error);
}

bool endKeptGame(KeptGames& kept, const Game& game, RunEnd end, KeptGame& result, std::string& error) {
    result = KeptGame{};
    if (kept.recorder.fd < 0) return true;  // not kept
    // A recording with a problem is still indexed wherever it was left; one
    // cut short by a failed write is marked so.
    const bool whole = finishRecording(kept.recorder, game.startTick, error);
    if (kept.recorder.savedPath.empty()) return false;
    const std::string file = std::filesystem::path(kept.recorder.savedPath).filename().string();
    result.record = recordOfGame(game.players[0], end, game.loopCounter, game.startTick, kept.startMs, file);
    result.record.marks |= kept.marks;
    if (kept.recorder.writeError != 0) result.record.marks |= MarkCutShort;
    // The bests come from the summary, brought up to date by the lines other
    // terminals added since: the end of a game never reads the whole index.
    // An index that cannot be read judges no best, but the entry is still added.
    RecordsSummary summary;
    std::string readError;
    const bool readable = loadRecordsSummary(kept.indexPath, summary, readError);
    std::string appendError;
    if (!appendGameRecord(kept.indexPath, result.record, appendError)) {
        error = (whole ? "" : error + "; ") + "this game is not in the records: " + appendError +
                " (its replay file is kept: kova --records --rebuild brings it back)";
        return false;
    }
    result.indexed = true;
    if (readable) {
        result.bestLine = personalBestLine(result.record, summaryPersonalBest(summary, result.record));
        // This game's line and any other added since: the next end starts from there.
        if (catchUpRecordsSummary(kept.indexPath, summary, readError)) saveRecordsSummary(kept.indexPath, summary);
    }
    if (whole) return true;
    error += result.record.marks & MarkCutShort ? "; the game is in the records, marked cut"
                                                : "; the game is in the records";
    return false;
}
