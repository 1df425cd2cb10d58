// Every game kept: where the replay files go, what they are named, and the
// index of finished games with the player's bests. Called by the play loop
// (a name for each game's recording before it starts; a summary, the personal
// best line and one index entry after it ends) and by the program entry
// (kova --records [--json] [--rebuild]).
//
// Storage: the replay files are the truth, the index only a cache of what
// replaying them gives, so it is a plain text file, one game per line:
//   kova-game 1 start=2026-05-01T12:00:00.123Z seed=N end=topout level=N
//   score=N grade=N clock=N frames=N medals=N,N,N,N,N,N [sections=N,...]
//   [marks=WORD,...] file=NAME sum=HEX
// - Two games in two terminals both land: each entry is one write() of one
//   whole line to a file opened with O_APPEND (on Windows with append-only
//   access), which the system places at the end atomically; no locks, nothing
//   read back before writing.
// - A kill at any instant never corrupts the index or loses an earlier game:
//   lines are never rewritten, so a kill can at worst leave the last line torn.
//   A line without its newline, or whose checksum fails, is skipped; a line
//   glued to a torn one is read from its own "kova-game" on.
// - Every line carries the format's version: a reader skips (and counts)
//   lines of a newer version, so old and new programs can share one index.
// - kova --records --rebuild replays every file of the games folder headless
//   (deterministic) and replaces the index in one rename. A game that ends
//   while the rebuild runs may miss the new index; its replay file is kept,
//   and the next rebuild finds it.
// - SQLite would give the same guarantees, but the Windows cross-build has no
//   library for it, and a text file can be read and mended by hand.
// - Names: the start time in UTC with milliseconds, then the process id
//   (2026-05-01T120000.123Z-4242.kova), so two games started in the same
//   second, in one or two programs, never share a name.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/state/player.h"
#include "host/run_end.h"
#include "host/report.h"
#include "host/user_paths.h"

constexpr int RecordsFormat = 1;
// The longest index line read (a game's line is about 300 characters; its
// file name at most three times its 255 bytes); a longer one is damaged.
constexpr size_t MaxRecordLineLength = 4096;
constexpr int MedalCount = ReportMedalCount;

// What an entry says of how its game was played or kept, beside its result;
// in the index as "marks=cut,stepped". Readers ignore words they do not know.
enum GameMark : uint8_t {
    MarkCutShort = 1,  // its recording holds only the first part of the game
    MarkStepped = 2,  // frame stepping was used
    MarkPaused = 4,  // the game was paused
};
constexpr int GameMarkCount = 3;
// The index's word for each mark, in bit order: "cut", "stepped", "paused".
const char* gameMarkWord(int index);
constexpr int SectionCount = 10;

// One finished game as the index keeps it.
struct GameRecord {
    int64_t startMs = 0;  // when the game started, milliseconds since 1970-01-01 UTC
    uint32_t seed = 0;
    // How the run ended: GameOver, Quit, or Script (its replay stops without
    // a quit: the terminal went away or the game was killed).
    RunEnd end = RunEnd::Quit;
    uint16_t level = 0;
    uint32_t score = 0;
    uint16_t grade = 0;  // 0 (" 9") to 19 ("Gm"), as the report names it
    uint32_t clock = 0;  // play time: the game's clock in frames of 1/60 s
    uint32_t frames = 0;  // frames the game ran
    uint8_t medals[MedalCount] = {};  // in the report's order (reportMedals): 0 to 3
    uint8_t sectionCount = 0;  // sections finished
    uint32_t sections[SectionCount] = {};  // their play times in frames
    uint8_t marks = 0;  // GameMark bits
    std::string file;  // the replay file's name in the games folder
};

// ---- where the games go

// The records index beside the games folder: .../kova/records.txt ("" without a place).
std::string recordsIndexPath(EnvLookup env = systemEnv, PathStyle style = NativePathStyle);
int64_t wallClockMs();
// "2026-05-01T120000.123Z-PID.kova"; a non-zero `attempt` adds "-N" before ".kova".
std::string replayFileName(int64_t startMs, uint32_t processId, int attempt = 0);
// The start time of a name made by replayFileName (also with a recorder's
// ".partial-XXXXXX" tail); false for any other name.
bool startOfReplayFileName(std::string_view name, int64_t& startMs);
// A name a game's replay file may have: "*.kova", or a recorder's ".kova.partial-XXXXXX".
bool isReplayFileName(std::string_view name);
// Makes the games folder and picks the path of a new game's replay there, one
// that no file has yet; the recorder then opens it. False with a message.
bool newReplayPath(const std::string& gamesFolder, int64_t startMs, std::string& path, std::string& error);

// ---- a finished game

// The index entry of the game in `player` (the final state of player 0) whose
// run ended with `end` (as its replay ends: a run stopped by the frames asked
// for is a replay that stops).
GameRecord recordOfGame(const PlayerState& player, RunEnd end, uint32_t frames, uint32_t seed, int64_t startMs,
                        std::string file);
// The index's word for how a game ended: "topout"; "ending" for a game that
// reached the level cap however it stopped; "quit"; "hangup".
const char* recordEndWord(const GameRecord& game);

// Whether a game can be a personal best: one played with frame stepping
// never is (it is kept and listed all the same).
bool countsForBest(const GameRecord& game);

// Whether a finished game beat the games before it, and what it beat.
// Games that do not count for a best (countsForBest) are left out on both sides.
struct PersonalBest {
    bool best = false;  // ranks above every earlier game (see betterGame)
    bool hadEarlier = false;
    GameRecord previous;  // the earlier best, when hadEarlier
    bool fastestTop = false;  // reached level 999 faster than every earlier game did
    bool hadEarlierTop = false;
    uint32_t previousTopClock = 0;
};
PersonalBest personalBest(const std::vector<GameRecord>& earlier, const GameRecord& game);
struct RecordsSummary;
PersonalBest summaryPersonalBest(const RecordsSummary& earlier, const GameRecord& game);
// The shell line after a game: "New personal best: ..." with the previous one;
// "" when the game set no best.
std::string personalBestLine(const GameRecord& game, const PersonalBest& best);

// ---- the index

std::string formatRecordLine(const GameRecord& game);
// The checksum of a line's text before " sum=" (for a line mended by hand).
uint32_t recordLineChecksum(std::string_view text);
enum class LineStatus { Ok, Newer, Bad };
// One line without its newline.
LineStatus parseRecordLine(std::string_view line, GameRecord& game);

struct RecordsRead {
    int torn = 0;  // a last line without its newline (a write cut short)
    int bad = 0;  // lines that are not entries or fail their checksum
    int newer = 0;  // entries of a newer format
};
// The entries of an index text, in the order of its lines; the rest is counted.
void parseGameRecords(std::string_view text, std::vector<GameRecord>& games, RecordsRead& read);
// Reads the index; a missing file is an empty history. Newest first.
bool loadGameRecords(const std::string& indexPath, std::vector<GameRecord>& games, RecordsRead& read,
                     std::string& error);
// Adds one entry in one append; makes the folder. False with a message.
bool appendGameRecord(const std::string& indexPath, const GameRecord& game, std::string& error);
// Replaces the whole index with `games` (a temporary file renamed into place).
bool writeGameRecords(const std::string& indexPath, const std::vector<GameRecord>& games, std::string& error);

// ---- the summary: what the end of a game needs of the index
// records-summary.txt beside the index holds the number of games, the best
// game and the fastest to level 999 as of the index's first `indexBytes`
// bytes. The index only grows by appends, so the end of a game reads only the
// lines added since (by this or another terminal), never the whole index:
//   kova-summary 1 index-bytes=N games=N
//   best LINE        (an index line; none before the first game)
//   top LINE         (none before a game reached level 999)
// It is a cache like the index: a rebuild replaces it, and one that does not
// fit the index (missing, damaged, longer than the index, not ending at a
// line's end) is made anew from the whole index.
struct RecordsSummary {
    uint64_t indexBytes = 0;
    uint32_t games = 0;
    bool hasBest = false;
    GameRecord best;
    bool hasTop = false;
    GameRecord fastestTop;
};
std::string recordsSummaryPath(const std::string& indexPath);
void addToSummary(RecordsSummary& summary, const GameRecord& game);
// Reads the summary file, then the index lines added since it was written.
// False with a message when the index cannot be read.
bool loadRecordsSummary(const std::string& indexPath, RecordsSummary& summary, std::string& error);
// Adds the index lines added since `summary` (or all of them when it does not fit).
bool catchUpRecordsSummary(const std::string& indexPath, RecordsSummary& summary, std::string& error);
// Replaces the summary file in one rename; false when it cannot be written.
bool saveRecordsSummary(const std::string& indexPath, const RecordsSummary& summary);

// ---- views

// Ranks games: the higher grade, then the higher level, then the shorter play
// time to it, then the earlier game.
bool betterGame(const GameRecord& a, const GameRecord& b);
// Up to `count` games that count for a best (countsForBest), best first.
std::vector<GameRecord> bestGames(const std::vector<GameRecord>& games, size_t count);
// The game that reached level 999 in the least play time, of those that
// count for a best; null when none did.
const GameRecord* fastestToTop(const std::vector<GameRecord>& games);
// The report's grade without its padding: "S4", "9", "Gm".
std::string gradeText(uint16_t grade);
// Play time as the report shows it: "MM:SS:HH" (hundredths).
std::string clockText(uint32_t clock);
// The times of the sections a game finished, for the shell after the game:
// "Sections: 1 01:02:03  2 00:58:10 ...", five to a line, so ten fit in 80
// columns ("" when it finished none).
std::string sectionTimesLine(const GameRecord& game);
// One game as kova --records --json and the page show it: {start, seed, end,
// level, score, grade, gradeIndex, time, clockFrames, frames, medals,
// sections: [{frames, time}], marks: [word], file}.
nlohmann::ordered_json gameRecordJson(const GameRecord& game);

// A game left before its first piece locked: the level goes up as each next
// piece comes, so it ended at level 0. Such games are kept and indexed (and
// --json lists them), but the table and the chart leave them out unless `all`
// (--records --all): a game started and left at once is not a game played.
bool leftBeforeAPieceLocked(const GameRecord& game);
// The aligned tables of kova --records (`games` newest first); without `all`,
// the games left before a piece locked are left out and counted in a line.
void printRecordsTable(const std::vector<GameRecord>& games, const std::string& gamesFolder, std::FILE* out,
                       bool all);
// kova --records --chart: the grade and the level of the last 50 games as
// columns of block characters (oldest on the left), then each section's best
// time across them as bars; labelled axes, within 80 columns. `games` newest
// first; without `all`, of the games that locked a piece.
void printRecordsChart(const std::vector<GameRecord>& games, std::FILE* out, bool all);
// kova --records --json: one object whose "games" lists every game, newest first
// (those left before a piece locked too: their level is 0); "gone" says
// whether the game's replay file is missing from `gamesFolder`.
void printRecordsJson(const std::vector<GameRecord>& games, const std::string& gamesFolder, std::FILE* out);
