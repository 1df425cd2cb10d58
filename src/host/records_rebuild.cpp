// kova --records: the index listed, or rebuilt first from the replay files.
#include "host/records_rebuild.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>

#include "core/step/game.h"
#include "host/headless/runner.h"
#include "host/kept_games.h"
#include "host/records_file.h"
#include "host/replay.h"
#include "host/utf8.h"

namespace fs = std::filesystem;

namespace {

// An empty temporary file this old is from a game killed in its first second
// (a game being played writes to it within a second of its first frame).
constexpr auto AbandonedAge = std::chrono::minutes(10);
// A placed file this old with no entry was never indexed (a game that ends
// adds its entry at once after placing its file).
constexpr auto UnindexedAge = std::chrono::minutes(1);

// The format version a replay file's header names; 0 when it has none. Reads
// no line longer than a replay line may be, and no further than a replay file
// may go, so a file of one endless line costs one block.
uint64_t replayFileVersion(const std::string& path) {
    int openError = 0;
    std::string error;
    std::FILE* file = openRegularFile(path, openError, error);
    if (file == nullptr) return 0;
    // Room for a longest replay line, its newline and the terminating NUL, so a line of full
    // length comes back from one fgets.
    char buffer[MaxReplayLineLength + 2];
    uint64_t version = 0;
    size_t total = 0;
    // total counts the bytes consumed, so reading stops once a file goes past the size a replay
    // may have, even across many short lines.
    while (total <= MaxReplayFileSize && std::fgets(buffer, sizeof buffer, file) != nullptr) {
        std::string_view line(buffer);
        total += line.size();
        // A chunk without a newline before end of file means the line did not fit in the buffer.
        // Reading stops, and version stays 0.
        if (line.empty() || (line.back() != '\n' && !std::feof(file))) break;  // too long for a replay line
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        const size_t first = line.find_first_not_of(" \t");
        // Blank lines and "#" comments before the header are passed over; the first other line
        // decides.
        if (first == std::string_view::npos || line[first] == '#') continue;
        constexpr std::string_view Header = "kova-replay ";
        // Only a first line starting with "kova-replay " yields a version, parsed up to
        // 0xFFFFFFFF. A number that fails to parse, or any other first line, gives 0; the loop
        // ends either way.
        if (line.substr(0, Header.size()) == Header &&
            !parseNumber(line.substr(Header.size()), false, 0xFFFFFFFFu, version))
            version = 0;
        break;
    }
    std::fclose(file);
    return version;
}

// The replay files of the games folder, by name.
bool listReplayFiles(const std::string& gamesFolder, std::vector<std::string>& names, std::string& error) {
    std::error_code failure;
    // The error_code overloads keep the listing from throwing; the loop stops at the first
    // failure, which is then checked below.
    for (fs::directory_iterator entry(gamesFolder, failure), end; !failure && entry != end; entry.increment(failure))
        if (entry->is_regular_file(failure) && isReplayFileName(entry->path().filename().string()))
            names.push_back(entry->path().filename().string());
    // A games folder that does not exist yet is an empty list, not an error.
    if (failure && failure != std::errc::no_such_file_or_directory) {
        error = gamesFolder + ": cannot list: " + failure.message();
        return false;
    }
    // Sorted by name so that the replay order, and the order of skip messages, do not depend on
    // directory order.
    std::sort(names.begin(), names.end());
    return true;
}

bool olderThan(const fs::path& path, fs::file_time_type::duration age) {
    std::error_code failure;
    const fs::file_time_type changed = fs::last_write_time(path, failure);
    // When the time cannot be read the answer is false, so the callers treat the file as new and
    // leave it alone.
    return !failure && fs::file_time_type::clock::now() - changed > age;
}

// The entry a replay file gives, as a rebuild makes it; false with a message.
bool recordOfReplayFile(const std::string& gamesFolder, const std::string& name, Game& game, GameRecord& record,
                        std::string& why) {
    const std::string path = (fs::path(gamesFolder) / name).string();
    const uint64_t version = replayFileVersion(path);
    // Newer formats are refused before loading. Version 0 (no header) goes on to loadReplay, which
    // gives its own reason.
    if (version > 1) {
        why = path + ": kova-replay " + std::to_string(version) + " is newer than this kova reads";
        return false;
    }
    Replay replay;
    if (!loadReplay(path, replay, why)) return false;
    HeadlessSettings settings;
    settings.seed = replay.seed;
    settings.stopAtEnding = true;  // a replay idling on past its ending costs nothing
    const HeadlessResult result = runReplay(replay, settings, game);
    int64_t start = 0;
    // A name without a start time gets one estimated from the file time minus the play length:
    // 3600 frames move it 60000 ms earlier. The frame count is widened to int64 before the
    // multiply.
    if (!startOfReplayFileName(name, start)) start = fileModifiedMs(path) - int64_t(result.frames) * 1000 / 60;
    record = recordOfGame(game.players[0], result.end, result.frames, replay.seed, start, name);
    if (result.stepped) record.marks |= MarkStepped;
    return true;
}

}  // namespace

bool rebuildGameRecords(const std::string& gamesFolder, const std::string& indexPath, std::FILE* err,
                        RebuildSummary& summary, std::string& error) {
    summary = RebuildSummary{};
    std::vector<std::string> names;
    if (!listReplayFiles(gamesFolder, names, error)) return false;
    std::vector<GameRecord> games;
    // One Game is allocated on the heap and passed to every runReplay of the loop.
    auto game = std::make_unique<Game>();
    for (const std::string& name : names) {
        GameRecord record;
        std::string why;
        if (!recordOfReplayFile(gamesFolder, name, *game, record, why)) {
            printMessage(err, "skipped " + why);
            ++summary.skipped;
            continue;
        }
        games.push_back(std::move(record));
        ++summary.kept;
    }
    // Newest first, as the index is kept; the stable sort leaves equal start times in name order.
    std::stable_sort(games.begin(), games.end(),
                     [](const GameRecord& a, const GameRecord& b) { return a.startMs > b.startMs; });
    // The index is replaced before the summary is computed, so the summary is read from the new
    // index.
    if (!writeGameRecords(indexPath, games, error)) return false;
    RecordsSummary bests;
    std::string ignored;
    // The summary is only a cache, so a failure to load or save it does not fail the rebuild.
    if (loadRecordsSummary(indexPath, bests, ignored)) saveRecordsSummary(indexPath, bests);
    return true;
}

GamesFolderCheck checkGamesFolder(const std::string& gamesFolder, const std::vector<GameRecord>& games) {
    GamesFolderCheck check;
    std::vector<std::string> names;
    std::string error;
    // A folder that cannot be listed yields an empty check: nothing unindexed, nothing removed.
    if (!listReplayFiles(gamesFolder, names, error)) return check;
    // The views point into the strings of `games`, which outlives the set.
    std::set<std::string_view> indexed;
    for (const GameRecord& game : games) indexed.insert(game.file);
    for (const std::string& name : names) {
        if (indexed.count(name) != 0) continue;
        const fs::path path = fs::path(gamesFolder) / name;
        // A later format's file is neither counted nor removed.
        if (replayFileVersion(path.string()) > 1) continue;  // a later kova's, which indexes it itself
        std::error_code failure;
        // Only a temporary file is removed, and only when it is empty (its size read without
        // error) and older than ten minutes. A file whose removal fails is counted as unindexed
        // instead.
        if (name.find(".kova.partial-") != std::string::npos && fs::file_size(path, failure) == 0 && !failure &&
            olderThan(path, AbandonedAge) && fs::remove(path, failure)) {
            ++check.removed;
            continue;
        }
        ++check.unindexed;
    }
    return check;
}

int indexUnindexedGames(EnvLookup env, std::FILE* err) {
    const std::string index = recordsIndexPath(env);
    const std::string folder = gamesFolderPath(env);
    // With no place for the index there is nothing to compare against, so nothing is added.
    if (index.empty()) return 0;
    // The usual start: no more placed files than entries, nothing to look at.
    std::vector<std::string> names;
    std::string error;
    if (!listReplayFiles(folder, names, error)) return 0;
    // Temporary files belong to games still playing or killed before they were placed, so they are
    // left out of the count.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) { return name.find(".kova.partial-") != std::string::npos; }),
                names.end());
    RecordsSummary summary;
    // The cheap exit compares counts only: 40 placed files against a summary of 40 games returns
    // at once without reading the index. A missing entry that is offset by an entry without a file
    // therefore goes unnoticed here.
    if (!loadRecordsSummary(index, summary, error) || names.size() <= summary.games) return 0;
    std::vector<GameRecord> games;
    RecordsRead read;
    if (!loadGameRecords(index, games, read, error)) return 0;
    std::set<std::string_view> indexed;
    for (const GameRecord& game : games) indexed.insert(game.file);
    auto game = std::make_unique<Game>();
    int added = 0;
    for (const std::string& name : names) {
        // Files younger than a minute are skipped, since a game that just ended may still be
        // between placing its file and appending its entry.
        if (indexed.count(name) != 0 || !olderThan(fs::path(folder) / name, UnindexedAge)) continue;
        GameRecord record;
        std::string why;
        // A file that cannot be replayed, or whose entry cannot be appended, is passed over
        // silently and retried at the next start.
        if (!recordOfReplayFile(folder, name, *game, record, why) || !appendGameRecord(index, record, error)) continue;
        ++added;
    }
    if (added > 0)
        printMessage(err, std::to_string(added) + (added == 1 ? " game was" : " games were") +
                              " kept but not in the records (a game that ended by a crash): now added");
    return added;
}

int forgetGame(const std::string& name, std::FILE* out, std::FILE* err, EnvLookup env) {
    namespace fs = std::filesystem;
    const std::string index = recordsIndexPath(env);
    std::string path, error;
    // When the index path is empty, keptGamePath is not called, so error is empty and the HOME
    // message is printed instead.
    if (index.empty() || !keptGamePath(name, env, path, error)) {
        std::fprintf(err, "kova: %s\n", error.empty() ? "no place for records: set HOME (or XDG_DATA_HOME)" : error.c_str());
        return 1;
    }
    // Entries are matched by bare file name, whichever form the name was given in.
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
    // Either the file or the entry is enough to go on; each is removed if present.
    if (entry == games.end() && !hasFile) {
        std::fprintf(err, "kova: %s: no such game kept (kova --records lists them)\n", name.c_str());
        return 1;
    }
    // The file goes first. If rewriting the index then fails, the file is already gone while its
    // entry remains.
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

int runRecords(bool json, bool rebuild, std::FILE* out, std::FILE* err, EnvLookup env, bool chart, bool all) {
    const std::string index = recordsIndexPath(env);
    const std::string folder = gamesFolderPath(env);
    const std::string ignored = ignoredPathVariables(env);
    if (!ignored.empty()) printMessage(err, ignored);
    if (index.empty()) {
        printMessage(err, "no place for records: set HOME (or XDG_DATA_HOME) to an absolute path");
        return 1;
    }
    std::string error;
    if (rebuild) {
        // Only the rebuild writes a whole new index, so only it needs a size limit turned into a
        // message.
        reportFileSizeLimitAsError();  // a full disk or a size limit is a message, not a kill
        RebuildSummary summary;
        if (!rebuildGameRecords(folder, index, err, summary, error)) {
            printMessage(err, error);
            return 1;
        }
        printMessage(err, "rebuilt " + index + " from " + std::to_string(summary.kept) + " replay files" +
                              (summary.skipped ? ", " + std::to_string(summary.skipped) + " skipped" : ""));
    }
    std::vector<GameRecord> games;
    RecordsRead read;
    if (!loadGameRecords(index, games, read, error)) {
        // The hint names the games folder, from which a rebuild can make the index anew.
        printMessage(err, error + " (move it away; kova --records --rebuild then makes the records anew from " +
                              folder + ")");
        return 1;
    }
    if (read.newer > 0)
        printMessage(err, index + ": " + std::to_string(read.newer) + " entries of a newer format left out");
    if (read.bad + read.torn > 0)
        printMessage(err, index + ": " + std::to_string(read.bad + read.torn) +
                              " damaged lines left out (kova --records --rebuild mends the index)");
    // The check also removes stale empty temporary files as a side effect, before anything is
    // printed.
    const GamesFolderCheck check = checkGamesFolder(folder, games);
    // After a rebuild the files left out are the ones it skipped, each already named.
    if (check.unindexed > 0 && !rebuild)
        printMessage(err, std::to_string(check.unindexed) + (check.unindexed == 1 ? " replay file in " : " replay files in ") +
                              folder + (check.unindexed == 1 ? " is not in the records (kova --records --rebuild adds it)"
                                                             : " are not in the records (kova --records --rebuild adds them)"));
    // --json takes precedence over --chart. The JSON always lists every game, so `all` affects
    // only the table and the chart.
    if (json) printRecordsJson(games, folder, out);
    else if (chart) printRecordsChart(games, out, all);
    else printRecordsTable(games, folder, out, all);
    return 0;
}
