// kova --records [--json] [--rebuild]: the index listed, or first rebuilt by
// replaying every replay file of the games folder headless (deterministic).
// Above the runner and the records: the records never run a game.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "host/records.h"

struct RebuildSummary {
    int kept = 0;  // games indexed
    int skipped = 0;  // files that could not be replayed
};
// Replays every replay file of `gamesFolder` headless and replaces the index
// with what they give; each file skipped is named on `err`. False only when
// the index cannot be written.
bool rebuildGameRecords(const std::string& gamesFolder, const std::string& indexPath, std::FILE* err,
                        RebuildSummary& summary, std::string& error);

// What the games folder holds beside the index.
struct GamesFolderCheck {
    int unindexed = 0;  // replay files of this format that no entry names
    int removed = 0;  // empty temporary files of games killed in their first second, removed
};
GamesFolderCheck checkGamesFolder(const std::string& gamesFolder, const std::vector<GameRecord>& games);
// At the start of play: replay files placed but never indexed (a game that
// ended by a crash after its file was placed) are replayed and added, and
// the player is told on `err`. Cheap when there are none: the folder's
// count against the summary's. Returns how many were added.
int indexUnindexedGames(EnvLookup env, std::FILE* err);

// kova --forget FILE: removes a kept game's replay file and its index entry
// (FILE: a name as --records prints it, a path in the games folder, best or
// last), asking nothing and printing what it removed; the exit code.
int forgetGame(const std::string& name, std::FILE* out, std::FILE* err, EnvLookup env = systemEnv);

// kova --records [--json | --chart] [--all] [--rebuild]: returns the exit code.
int runRecords(bool json, bool rebuild, std::FILE* out, std::FILE* err, EnvLookup env = systemEnv, bool chart = false,
               bool all = false);
