// Every game kept: each game played is recorded into the games folder under
// its start time, and its entry is added to the records index when it ends.
// Called by the play session (session.cpp) around each game: beginKeptGame
// before it, recordFrame on `recorder` every frame, endKeptGame after it.
//
// - The recording is the crash-safe recorder's (recorder.h): a game killed
//   outright leaves its ".partial-XXXXXX" file, which --rebuild replays.
// - The entry is added only once the recording is in place, so an entry names
//   a file that exists; the index is never written during the game, so a kill
//   cannot touch it.
// - The entry is what a rebuild from the recording would give: the same
//   frames, seed, start time (the file's name) and end.
// - The personal best is judged against the index as it is just before the
//   entry is added (games of another terminal count too), through the
//   records' summary: the end of a game reads only the lines added since.
// - A problem (no place for the files, a full disk) never stops play: the game
//   is played unkept and the message waits for the shell.
#pragma once
#include <cstdint>
#include <string>

#include "core/step/game.h"
#include "host/records.h"
#include "host/recorder.h"

struct KeptGames {
    bool on = false;  // games are kept (not --no-save, and there is a place)
    std::string gamesFolder;
    std::string indexPath;
    ReplayRecorder recorder;  // the game being played
    int64_t startMs = 0;  // when it started, wall clock
    uint8_t marks = 0;  // GameMark bits of the game being played (records.h)
};

// What a kept game left.
struct KeptGame {
    bool indexed = false;  // the entry is in the index
    GameRecord record;
    std::string bestLine;  // personalBestLine: "" when the game set no best
};

// The replay file a --replay (or --ghost) name stands for: "best", the game
// --records ranks first; "last", the newest game kept; a file as given; else
// a name in the games folder, as --records prints it. False with a message
// when no kept game answers to "best" or "last" (`path` is then empty); any
// other name is left for the replay's reader to judge.
bool keptGamePath(const std::string& name, EnvLookup env, std::string& path, std::string& error);

// Where the games go (XDG_DATA_HOME, else HOME; LOCALAPPDATA on Windows).
// False with a message when there is no such place (`kept` is then off) or
// when a variable was ignored on the way (they are kept at the next place).
bool setUpKeptGames(KeptGames& kept, bool noSave, EnvLookup env, std::string& error);
// Picks the new game's file name from `startMs` and opens its recording.
// False with a message: the game is then played unkept.
bool beginKeptGame(KeptGames& kept, int64_t startMs, std::string& error);
// Puts the recording in place and adds the index entry. False with a message
// when either failed: a recording left elsewhere or cut short by a failed
// write is still indexed (cut short: marked "cut"), and a game that could not
// be indexed is named with the way to bring it back.
// The entry carries `kept.marks` (frame stepping, a pause).
bool endKeptGame(KeptGames& kept, const Game& game, RunEnd end, KeptGame& result, std::string& error);
