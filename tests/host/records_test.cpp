/*
 * Tests the history of played games, from the single index line to the printed report. A
 * `GameRecord`, either built by the `game` helper or made by `recordOfGame` from a replayed
 * `Game`, is turned into one checksummed, versioned line, appended to an index file and loaded
 * back newest first, with torn, damaged and newer lines counted. The records are then ranked into
 * bests, personal bests and the fastest game to the level cap, a summary file caches those
 * answers, and the records are printed as a table, a chart or JSON. Finally, the index is rebuilt
 * from scratch by replaying every replay file in a folder.
 */
#include "host/records.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/step/game.h"
#include "host/headless/runner.h"
#include "host/json_text.h"
#include "host/records_rebuild.h"
#include "support/json.h"
#include "support/printable.h"
#include "support/temp_dir.h"

namespace {

// Fields that are not passed in are derived from the arguments, so every call gives distinct,
// checkable values: seed is startMs × 7, score is level × 10 and frames is clock + 100. For
// example, game(2000, 14, 999, 26608) gives seed 14000, score 9990 and frames 26708, which the
// JSON test expects. `grade` is an index into the grade names, not the printed grade.
GameRecord game(int64_t startMs, uint16_t grade, uint16_t level, uint32_t clock, std::string file = "g.kova") {
    GameRecord g;
    g.startMs = startMs;
    g.seed = static_cast<uint32_t>(startMs * 7);
    g.end = RunEnd::GameOver;
    g.level = level;
    g.score = level * 10u;
    g.grade = grade;
    g.clock = clock;
    g.frames = clock + 100;
    g.file = std::move(file);
    return g;
}

// Compares field by field so that a failure names the field. Sections are compared only up to
// `sectionCount`, and the ASSERT stops first if the counts differ, so no slot past either count is
// read.
void expectSame(const GameRecord& a, const GameRecord& b) {
    EXPECT_EQ(a.startMs, b.startMs);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.end, b.end);
    EXPECT_EQ(a.level, b.level);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.grade, b.grade);
    EXPECT_EQ(a.clock, b.clock);
    EXPECT_EQ(a.frames, b.frames);
    for (int i = 0; i < MedalCount; ++i) EXPECT_EQ(a.medals[i], b.medals[i]) << "medal " << i;
    ASSERT_EQ(a.sectionCount, b.sectionCount);
    for (int i = 0; i < a.sectionCount; ++i) EXPECT_EQ(a.sections[i], b.sections[i]) << "section " << i;
    EXPECT_EQ(a.marks, b.marks);
    EXPECT_EQ(a.file, b.file);
}

// ---------------------------------------------------------------- lines and names

TEST(RecordLine, RoundTripsEveryField) {
    // Round trip at the edges: the largest seed, a section time of UINT32_MAX, and a file name
    // with a percent sign, a tab and a newline. The line may contain neither whitespace character,
    // yet the name must read back unchanged.
    GameRecord g = game(1777636800123, 19, 998, 0xFFFFFFFFu, "odd name %20\twith\nbytes.kova");
    g.seed = 0xFFFFFFFFu;
    g.score = 999999;
    g.end = RunEnd::Script;
    const uint8_t medals[MedalCount] = {1, 2, 3, 0, 3, 1};
    std::copy(medals, medals + MedalCount, g.medals);
    g.sectionCount = SectionCount;
    // Section index 9 is the tenth and last slot; the others hold 2400 + i, which gives the
    // "2400,2401," the next check looks for.
    for (int i = 0; i < SectionCount; ++i) g.sections[i] = i == 9 ? 0xFFFFFFFFu : 2400u + i;
    g.marks = MarkCutShort | MarkStepped | MarkPaused;
    const std::string line = formatRecordLine(g);
    EXPECT_NE(line.find(" sections=2400,2401,"), std::string::npos) << line;
    EXPECT_NE(line.find(" marks=cut,stepped,paused "), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find('\t'), std::string::npos);
    // `rfind(..., 0) == 0` checks that the line begins with this text: the tag and version, the
    // start as a UTC time with milliseconds, and RunEnd::Script written as the word "hangup".
    EXPECT_EQ(line.rfind("kova-game 1 start=2026-05-01T12:00:00.123Z seed=4294967295 end=hangup level=998 ", 0), 0u)
        << line;
    GameRecord back;
    ASSERT_EQ(parseRecordLine(line, back), LineStatus::Ok) << line;
    expectSame(back, g);
    // With no section finished and no marks, both fields are left out of the line altogether, not
    // written empty.
    g.sectionCount = 0;
    g.marks = 0;
    EXPECT_EQ(formatRecordLine(g).find("sections="), std::string::npos) << "no section finished: no field";
    EXPECT_EQ(formatRecordLine(g).find("marks="), std::string::npos);
    // Below the level cap, GameOver and Quit read back as themselves; the level-999 rules are
    // tested further down.
    for (RunEnd end : {RunEnd::GameOver, RunEnd::Quit}) {
        g.end = end;
        ASSERT_EQ(parseRecordLine(formatRecordLine(g), back), LineStatus::Ok);
        EXPECT_EQ(back.end, end);
    }
}

TEST(RecordLine, RefusesDamageAndKnowsNewerVersions) {
    const std::string line = formatRecordLine(game(1000, 3, 120, 5000));
    GameRecord back;
    std::string changed = line;
    // The character 6 past "level=" is the level's first digit, so level=120 becomes level=920
    // while the stored checksum stays the same, and the line must read as Bad.
    changed[changed.find("level=120") + 6] = '9';  // one digit flipped
    EXPECT_EQ(parseRecordLine(changed, back), LineStatus::Bad);
    // Dropping the last three characters damages the checksum field at the end.
    EXPECT_EQ(parseRecordLine(line.substr(0, line.size() - 3), back), LineStatus::Bad) << "cut short";
    EXPECT_EQ(parseRecordLine("hello", back), LineStatus::Bad);
    EXPECT_EQ(parseRecordLine("", back), LineStatus::Bad);
    // A version-2 tag is reported as Newer even with a checksum of 0, so the version is judged
    // before the checksum.
    EXPECT_EQ(parseRecordLine("kova-game 2 start=whatever a=b sum=0", back), LineStatus::Newer);
    // A line glued to the torn start of another is read from its own tag.
    EXPECT_EQ(parseRecordLine(line.substr(0, 40) + line, back), LineStatus::Ok);
    // The values come from the second, whole line, not from the 40-character piece before it.
    EXPECT_EQ(back.level, 120);
    // A trailing carriage return is ignored.
    EXPECT_EQ(parseRecordLine(line + "\r", back), LineStatus::Ok) << "a line mended on Windows";
}

// Fields and mark words of later programs are skipped; a damaged list is not.
TEST(RecordLine, ReadsSectionsAndMarksAndSkipsWhatItDoesNotKnow) {
    // Each row is put into an otherwise valid line whose checksum is computed afresh below, so
    // only the field contents decide the status.
    struct Case {
        const char* fields;
        LineStatus status;
        uint8_t sections;
        uint8_t marks;
    };
    // An unknown field ("later=1") and an unknown mark word are skipped, and "marks=" alone gives
    // no marks. Eleven sections are one more than the ten slots, so that row is Bad, as are an
    // empty item and a negative time.
    for (const Case& c : {Case{"sections=1,2,3 marks=stepped,later", LineStatus::Ok, 3, MarkStepped},
                          Case{"later=1 marks=", LineStatus::Ok, 0, 0},
                          Case{"sections=1,2,3,4,5,6,7,8,9,10,11", LineStatus::Bad, 0, 0},
                          Case{"sections=1,,2", LineStatus::Bad, 0, 0},
                          Case{"sections=-1", LineStatus::Bad, 0, 0}}) {
        // The checksum covers the text before " sum=", and "%08x" writes it as eight lowercase hex
        // digits, as the reader expects.
        std::string text = "kova-game 1 start=1970-01-01T00:00:01.000Z seed=1 end=topout level=5 score=1 grade=0 "
                           "clock=10 frames=20 medals=0,0,0,0,0,0 " +
                           std::string(c.fields) + " file=g.kova";
        char sum[16];
        std::snprintf(sum, sizeof sum, "%08x", recordLineChecksum(text));
        GameRecord back;
        ASSERT_EQ(parseRecordLine(text + " sum=" + sum, back), c.status) << c.fields;
        if (c.status != LineStatus::Ok) continue;
        EXPECT_EQ(back.sectionCount, c.sections) << c.fields;
        EXPECT_EQ(back.marks, c.marks) << c.fields;
    }
}

TEST(ReplayFileNames, AreUniqueAndGiveTheirStartBack) {
    const int64_t start = 1777636800123;  // 2026-05-01 12:00:00.123 UTC
    // The name is the start time in UTC with no colons, milliseconds and a Z, then a dash and the
    // second argument.
    EXPECT_EQ(replayFileName(start, 4242), "2026-05-01T120000.123Z-4242.kova");
    // Changing any one argument (the second, the millisecond, the third, or a whole second) gives
    // a new name. Each name gives back a time within one second after `start`.
    std::set<std::string> names = {replayFileName(start, 1), replayFileName(start, 2), replayFileName(start + 1, 1),
                                   replayFileName(start, 1, 1), replayFileName(start + 1000, 1)};
    EXPECT_EQ(names.size(), 5u) << "same second, other process, other millisecond, second attempt";
    for (const std::string& name : names) {
        int64_t back = 0;
        ASSERT_TRUE(startOfReplayFileName(name, back)) << name;
        EXPECT_GE(back, start);
        EXPECT_LE(back, start + 1000);
    }
    int64_t back = 0;
    // A recorder's temporary ".partial-" suffix still gives the start back, which is how rebuild
    // can date an unfinished game.
    EXPECT_TRUE(startOfReplayFileName("2026-05-01T120000.123Z-4242.kova.partial-a1B2c3", back));
    EXPECT_EQ(back, start);
    // Time zero and a leap day both format as calendar dates.
    EXPECT_EQ(replayFileName(0, 1), "1970-01-01T000000.000Z-1.kova");
    EXPECT_EQ(replayFileName(951782400000, 1), "2000-02-29T000000.000Z-1.kova");
    // Refused names: no time at all, the wrong extension, month 13, and a time written with
    // colons.
    for (const char* other : {"game.kova", "2026-05-01T120000.123Z-1.txt", "2026-13-01T120000.123Z-1.kova",
                              "2026-05-01T12:00:00.123Z-1.kova"})
        EXPECT_FALSE(startOfReplayFileName(other, back)) << other;
}

// ---------------------------------------------------------------- ranking

TEST(RecordsRanking, BestIsGradeThenLevelThenTime) {
    // Ranking is grade descending, then level descending, then clock ascending. grade9-fast and
    // grade9-later tie on all three (9, 200, 8000) and are ordered by the earlier start first.
    const std::vector<GameRecord> games = {
        game(1, 5, 300, 9000, "grade5"),       game(2, 9, 200, 9000, "grade9-slow"),
        game(3, 9, 200, 8000, "grade9-fast"),  game(4, 9, 250, 12000, "grade9-higher"),
        game(5, 9, 200, 8000, "grade9-later"),
    };
    std::string order;
    for (const GameRecord& g : bestGames(games, 10)) order += g.file + " ";
    EXPECT_EQ(order, "grade9-higher grade9-fast grade9-later grade9-slow grade5 ");
    // The limit keeps only the first n of that order.
    EXPECT_EQ(bestGames(games, 2).size(), 2u);

    // No game reached level 999, so there is no fastest game. Once two did, the lower clock wins
    // even with the lower grade (grade index 10 at 29000 beats index 12 at 30000).
    EXPECT_EQ(fastestToTop(games), nullptr);
    std::vector<GameRecord> top = games;
    top.push_back(game(6, 12, 999, 30000, "top-slow"));
    top.push_back(game(7, 10, 999, 29000, "top-fast"));
    ASSERT_NE(fastestToTop(top), nullptr);
    EXPECT_EQ(fastestToTop(top)->file, "top-fast");
}

TEST(RecordsRanking, PersonalBestSaysWhatItBeat) {
    // The best earlier game is start 2 (grade index 4 beats 3), and it is `previous` in every case
    // below.
    const std::vector<GameRecord> earlier = {game(1, 3, 150, 6000), game(2, 4, 120, 7000)};
    struct Case {
        const char* what;
        GameRecord game;
        bool best;
        const char* line;
    };
    // Only each line's beginning is compared. Clocks are frames at 60 per second: 7000 frames is
    // 116.66 s, printed "01:56:66", and 6999 is "01:56:65". Grade index 4 prints as "5" and index
    // 9 as "S1".
    const Case cases[] = {
        {"below the best", game(3, 3, 400, 100), false, ""},
        {"equal grade and level but slower", game(3, 4, 120, 7001), false, ""},
        {"same grade, faster", game(3, 4, 120, 6999), true,
         "New personal best: grade 5, level 120 in 01:56:65 (previous best: grade 5, level 120 in 01:56:66, "},
        {"higher grade", game(3, 9, 10, 60), true,
         "New personal best: grade S1, level 10 in 00:01:00 (previous best: grade 5, level 120 in 01:56:66, "},
    };
    for (const Case& c : cases) {
        const PersonalBest best = personalBest(earlier, c.game);
        EXPECT_EQ(best.best, c.best) << c.what;
        EXPECT_TRUE(best.hadEarlier);
        EXPECT_EQ(best.previous.startMs, 2) << c.what;
        EXPECT_EQ(personalBestLine(c.game, best).rfind(c.line, 0), 0u) << c.what << ": " << personalBestLine(c.game, best);
    }
    // With no earlier game, the first one kept is a best. 300 frames is five seconds ("00:05:00"),
    // and grade index 0 prints as "9".
    const PersonalBest first = personalBest({}, game(1, 0, 5, 300));
    EXPECT_TRUE(first.best);
    EXPECT_EQ(personalBestLine(game(1, 0, 5, 300), first), "Personal best: grade 9, level 5 in 00:05:00 (the first game kept).");

    // A 999 game with a lower grade but a lower clock is not a best, yet it is the fastest to the
    // top. 39000 frames is 650 s ("10:50:00") and 40000 is 666.66 s ("11:06:66"); 40001 is slower,
    // so it is not the fastest.
    std::vector<GameRecord> withTop = earlier;
    withTop.push_back(game(5, 17, 999, 40000));
    const PersonalBest faster = personalBest(withTop, game(6, 15, 999, 39000));
    EXPECT_FALSE(faster.best) << "a lower grade";
    EXPECT_TRUE(faster.fastestTop);
    EXPECT_EQ(personalBestLine(game(6, 15, 999, 39000), faster),
              "Fastest to level 999: 10:50:00 (previous: 11:06:66).");
    EXPECT_FALSE(personalBest(withTop, game(6, 15, 999, 40001)).fastestTop);
}

// A game played with frame stepping is kept and listed, but is never a best:
// not ranked, not the fastest to 999, and beats nothing nor is beaten.
TEST(RecordsRanking, SteppedGamesAreNeverBests) {
    // Takes the record by value and returns a copy with the stepped mark added.
    auto stepped = [](GameRecord g) {
        g.marks |= MarkStepped;
        return g;
    };
    // The stepped game has the highest grade and the lowest 999 clock, yet it appears neither
    // among the bests nor as the fastest to the top.
    const std::vector<GameRecord> games = {stepped(game(1, 19, 999, 1000, "stepped-top")), game(2, 5, 999, 50000, "top"),
                                           game(3, 3, 100, 900, "plain")};
    std::string order;
    for (const GameRecord& g : bestGames(games, 10)) order += g.file + " ";
    EXPECT_EQ(order, "top plain ");
    ASSERT_NE(fastestToTop(games), nullptr);
    EXPECT_EQ(fastestToTop(games)->file, "top");

    // The stepped grade index 19 is ignored, so "top" at grade index 5 is the best to beat, and
    // grade index 6 beats it.
    const PersonalBest afterStepped = personalBest(games, game(4, 6, 200, 9000));
    EXPECT_TRUE(afterStepped.best) << "the stepped game's grade does not count";
    EXPECT_EQ(afterStepped.previous.file, "top");
    // A stepped game is never a best nor the fastest, even over an earlier weaker game, and its
    // personal-best line is empty.
    const PersonalBest ofStepped = personalBest({game(1, 0, 10, 100)}, stepped(game(2, 19, 999, 50)));
    EXPECT_FALSE(ofStepped.best);
    EXPECT_FALSE(ofStepped.fastestTop);
    EXPECT_EQ(personalBestLine(stepped(game(2, 19, 999, 50)), ofStepped), "");
}

// The index names how a game ended from how its run ended and, for a game at
// the level cap, by the ending; a line that claims the ending below the cap is damaged.
TEST(RecordLine, EndWordsFromTheRunAndTheLevel) {
    // `readBack` can differ from `end`, because the line keeps only the word. At level 999, Quit
    // and Script both write "ending" and read back as Quit; Frames writes "hangup" and reads back
    // as Script; GameOver stays "topout" even at 999.
    const struct {
        RunEnd end;
        uint16_t level;
        const char* word;
        RunEnd readBack;
    } cases[] = {
        {RunEnd::GameOver, 500, "topout", RunEnd::GameOver}, {RunEnd::GameOver, 999, "topout", RunEnd::GameOver},
        {RunEnd::Quit, 500, "quit", RunEnd::Quit},           {RunEnd::Script, 500, "hangup", RunEnd::Script},
        {RunEnd::Frames, 500, "hangup", RunEnd::Script},     {RunEnd::Quit, 999, "ending", RunEnd::Quit},
        {RunEnd::Script, 999, "ending", RunEnd::Quit},
    };
    for (const auto& c : cases) {
        PlayerState player{};
        player.level = c.level;
        // The arguments after the player and the end are frames 100, seed 1, the start time and
        // the file name.
        const GameRecord record = recordOfGame(player, c.end, 100, 1, 1777636800123, "g.kova");
        EXPECT_STREQ(recordEndWord(record), c.word) << runEndName(c.end) << " " << c.level;
        const std::string line = formatRecordLine(record);
        EXPECT_NE(line.find(std::string(" end=") + c.word + " "), std::string::npos) << line;
        GameRecord back;
        ASSERT_EQ(parseRecordLine(line, back), LineStatus::Ok) << line;
        EXPECT_EQ(back.end, c.readBack) << line;
        EXPECT_STREQ(recordEndWord(back), c.word);
    }
    // Level 998 is below the cap. The eight characters of "end=quit" are swapped for "end=ending"
    // and the checksum is recomputed on the text before " sum=", so only the claim of the ending
    // below the cap can make the line Bad.
    GameRecord below = game(1777636800123, 3, 998, 100);
    below.end = RunEnd::Quit;
    std::string line = formatRecordLine(below);
    // The same line saying "ending", its checksum made anew.
    line.replace(line.find("end=quit"), 8, "end=ending");
    line = line.substr(0, line.rfind(" sum="));
    char sum[16];
    std::snprintf(sum, sizeof sum, "%08x", recordLineChecksum(line));
    GameRecord back;
    EXPECT_EQ(parseRecordLine(line + " sum=" + sum, back), LineStatus::Bad);
}

// ---------------------------------------------------------------- the index file

class RecordsIndex : public kovatest::TempDirTest {
protected:
    std::string index() const { return (dir / "kova" / "records.txt").string(); }

    // Uses EXPECT rather than ASSERT, because gtest's fatal assertions work only in functions
    // returning void. Whatever was read is returned even when loading fails.
    std::vector<GameRecord> load(RecordsRead& read) {
        std::vector<GameRecord> games;
        std::string error;
        EXPECT_TRUE(loadGameRecords(index(), games, read, error)) << error;
        return games;
    }

    void append(const GameRecord& g) {
        std::string error;
        ASSERT_TRUE(appendGameRecord(index(), g, error)) << error;
    }
};

// A missing index file is a success with no games and all three counters at zero.
TEST_F(RecordsIndex, AMissingIndexIsAnEmptyHistory) {
    RecordsRead read;
    EXPECT_TRUE(load(read).empty());
    EXPECT_EQ(read.torn + read.bad + read.newer, 0);
}

// The lines are appended as c, a, b but read back as c, b, a: the order comes from the start times
// (3000, 2000, 1000), not from the order in the file.
TEST_F(RecordsIndex, KeepsEveryGameNewestFirstAndSkipsATornLastLine) {
    append(game(3000, 1, 30, 300, "c"));
    append(game(1000, 1, 10, 100, "a"));
    append(game(2000, 1, 20, 200, "b"));
    {
        // A program killed in the middle of its write, then an older one's line of a newer format.
        std::ofstream file(index(), std::ios::binary | std::ios::app);
        // The version-2 line is counted as newer. The 50-character piece has no newline, so as the
        // file's last line it is counted as torn.
        file << "kova-game 2 start=x sum=0\n" << formatRecordLine(game(4000, 1, 40, 400, "torn")).substr(0, 50);
    }
    RecordsRead read;
    std::vector<GameRecord> games = load(read);
    ASSERT_EQ(games.size(), 3u);
    EXPECT_EQ(games[0].file + games[1].file + games[2].file, "cba");
    EXPECT_EQ(read.torn, 1);
    EXPECT_EQ(read.newer, 1);
    EXPECT_EQ(read.bad, 0);

    // The next game's line lands after the torn piece and is read whole.
    append(game(5000, 1, 50, 500, "next"));
    // After the append the piece is no longer the last line, so torn drops to 0 and the newest
    // game, "next", is read whole.
    games = load(read);
    ASSERT_EQ(games.size(), 4u);
    EXPECT_EQ(games[0].file, "next");
    EXPECT_EQ(read.torn, 0);
}

// Here the torn piece and the next line share one line in the file: "glued" is still read from its
// own tag, but the torn game counts as one bad line.
TEST_F(RecordsIndex, EveryDamagedLineIsCountedAndNoneIsReadWhole) {
    append(game(1000, 1, 10, 100, "a"));
    {
        std::ofstream file(index(), std::ios::binary | std::ios::app);
        // A game's line torn by a kill, then the next game's line glued to it:
        // the torn game is lost, and that is counted.
        file << formatRecordLine(game(2000, 1, 20, 200, "torn")).substr(0, 60);
        file << formatRecordLine(game(3000, 1, 30, 300, "glued")) << "\n";
        // A line far longer than any entry: skipped without being held.
        file << std::string(1 << 20, 'x') << formatRecordLine(game(4000, 1, 40, 400, "long")) << "\n";
    }
    append(game(5000, 1, 50, 500, "e"));
    RecordsRead read;
    const std::vector<GameRecord> games = load(read);
    ASSERT_EQ(games.size(), 3u);
    // Three file names concatenated: e, glued, a.
    EXPECT_EQ(games[0].file + games[1].file + games[2].file, "eglueda");
    EXPECT_EQ(read.bad, 2) << "the torn game and the overlong line";
    EXPECT_EQ(read.torn, 0);
}

#ifndef _WIN32
// Each thing that is not a regular file is refused by all three callers (loading the records,
// loading the summary, appending), each with the message in `says`. A symlink to itself fails at
// open.
TEST_F(RecordsIndex, WhatIsNotAFileIsRefusedAtOnce) {
    std::filesystem::create_directories(dir / "kova");
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        const char* says;
    } cases[] = {
        {"a FIFO", [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, "not a regular file"},
        {"a link to an endless device", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); },
         "not a regular file"},
        {"a directory", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }, "it is a directory"},
        {"a link loop", [](const std::filesystem::path& p) { std::filesystem::create_symlink(p, p); }, "cannot open"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(index());
        c.make(index());
        std::vector<GameRecord> games;
        RecordsRead read;
        std::string error;
        EXPECT_FALSE(loadGameRecords(index(), games, read, error)) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        RecordsSummary summary;
        EXPECT_FALSE(loadRecordsSummary(index(), summary, error)) << c.what;
        EXPECT_FALSE(appendGameRecord(index(), game(1, 1, 1, 1), error)) << c.what;
        std::filesystem::remove(index());
    }
    // Under a path that cannot exist (a file where a folder should be): not "no games yet".
    std::vector<GameRecord> games;
    RecordsRead read;
    std::string error;
    // A plain file where a folder should be makes the path unopenable. This must be an error, not
    // an empty history.
    write("file", "x");
    EXPECT_FALSE(loadGameRecords((dir / "file" / "records.txt").string(), games, read, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}
#endif

// The summary gives the bests as the whole index does, reading only what was
// added since it was saved, and is made anew when it does not fit.
TEST_F(RecordsIndex, TheSummaryFollowsTheIndex) {
    // For three probe games (a middling one, one at 999, a trivial one), compares the personal
    // best worked out from the whole loaded index with the one from the summary. It then saves the
    // summary, so the next call reads it back with only the lines added since.
    const auto expectBests = [&](const char* what) {
        RecordsRead read;
        const std::vector<GameRecord> all = load(read);
        RecordsSummary summary;
        std::string error;
        ASSERT_TRUE(loadRecordsSummary(index(), summary, error)) << what << ": " << error;
        EXPECT_EQ(summary.games, all.size()) << what;
        for (const GameRecord& next : {game(9000, 5, 500, 900), game(9001, 19, 999, 30000), game(9002, 0, 1, 1)}) {
            const PersonalBest fromIndex = personalBest(all, next), fromSummary = summaryPersonalBest(summary, next);
            EXPECT_EQ(fromIndex.best, fromSummary.best) << what;
            EXPECT_EQ(fromIndex.hadEarlier, fromSummary.hadEarlier) << what;
            // Comparing the formatted lines checks every field of the previous best at once.
            EXPECT_EQ(formatRecordLine(fromIndex.previous), formatRecordLine(fromSummary.previous)) << what;
            EXPECT_EQ(fromIndex.fastestTop, fromSummary.fastestTop) << what;
            EXPECT_EQ(fromIndex.previousTopClock, fromSummary.previousTopClock) << what;
        }
        EXPECT_TRUE(saveRecordsSummary(index(), summary)) << what;
    };
    // Every stage checks first and then saves, so each later stage tests reading on from the point
    // saved by the one before.
    expectBests("no index yet");
    append(game(1000, 3, 300, 5000, "a"));
    append(game(2000, 9, 999, 40000, "top"));
    expectBests("from the whole index");
    // Another terminal adds games, one of them torn and glued.
    append(game(3000, 12, 999, 39000, "better"));
    // A 40-byte piece without a newline is left at the end. The summary's game count must leave it
    // out, just as loading does.
    std::ofstream(index(), std::ios::binary | std::ios::app) << formatRecordLine(game(3500, 19, 999, 1, "torn")).substr(0, 40);
    expectBests("with a torn tail");
    append(game(4000, 2, 100, 100, "after"));
    expectBests("added since");
    // A rebuild replaces the index with fewer, other games.
    std::string error;
    // The index is rewritten with a single game, so the summary saved for the longer file no
    // longer matches it and must be built again from the whole index.
    ASSERT_TRUE(writeGameRecords(index(), {game(500, 1, 50, 50, "only")}, error)) << error;
    expectBests("after a rebuild");
    // A summary damaged, or one that ends inside a line of a replaced index.
    std::ofstream(recordsSummaryPath(index()), std::ios::binary) << "kova-summary 1 index-bytes=7 games=1\nbest x\n";
    expectBests("a damaged summary");
    std::ofstream(recordsSummaryPath(index()), std::ios::binary) << "kova-summary 1 index-bytes=7 games=1\n";
    expectBests("a summary that does not fit");
}

// With the same start time, the second call must return a different name that does not exist yet,
// once the first name has been taken by a file. The first call creates the folder.
TEST_F(RecordsIndex, NewReplayPathsNeverReuseAName) {
    const std::string folder = (dir / "kova" / "games").string();
    std::string first, second, error;
    ASSERT_TRUE(newReplayPath(folder, 1777636800123, first, error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    std::ofstream(first) << "taken";
    ASSERT_TRUE(newReplayPath(folder, 1777636800123, second, error)) << error;
    EXPECT_NE(first, second);
    EXPECT_FALSE(std::filesystem::exists(second));
}

// ---------------------------------------------------------------- output

std::string captured(const std::function<void(std::FILE*)>& print) {
    // The printer writes into an anonymous temporary file. After rewinding it, the text is read
    // back in 4096-byte chunks until `fread` returns 0.
    std::FILE* file = std::tmpfile();
    print(file);
    std::rewind(file);
    std::string text;
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    std::fclose(file);
    return text;
}

// Each finished section's play time, as the report shows them; the cap ends the last.
TEST(RecordOfGame, KeepsTheTimesOfTheSectionsFinished) {
    // Both demo replays are run headless with their own seed. A game that reached LevelCap has all
    // its sections; otherwise it has level / 100 of them (level 250 gives 2).
    for (const char* name : {"demo", "long-999"}) {
        Replay replay;
        std::string error;
        ASSERT_TRUE(loadReplay(std::string(KOVA_SOURCE_DIR) + "/demo/" + name + ".kova", replay, error)) << error;
        HeadlessSettings settings;
        settings.seed = replay.seed;
        auto game = std::make_unique<Game>();
        const HeadlessResult result = runReplay(replay, settings, *game);
        const PlayerState& player = game->players[0];
        const GameRecord record = recordOfGame(player, result.end, result.frames, replay.seed, 0, "g.kova");
        EXPECT_EQ(record.sectionCount, player.level >= LevelCap ? SectionCount : player.level / 100) << name;
        uint32_t total = 0;
        // Each section equals the player's own section time converted to frames and is never zero,
        // and together the sections never exceed the game's clock.
        for (int i = 0; i < record.sectionCount; ++i) {
            EXPECT_EQ(record.sections[i], clockFrames(player.sectionTimes[i])) << name << " section " << i;
            EXPECT_GT(record.sections[i], 0u) << name << " section " << i;
            total += record.sections[i];
        }
        EXPECT_LE(total, record.clock) << name;
    }
}

class RecordsJson : public kovatest::TempDirTest {};

TEST_F(RecordsJson, ListsEveryGameNewestFirstAndWhetherItsFileIsGone) {
    // The first game is at level 999 and ended by Quit, so its end is "ending". 26608 frames is
    // 443.46 s, printed "07:23:46".
    std::vector<GameRecord> games = {game(2000, 14, 999, 26608, "new \"quoted\".kova"), game(1000, 0, 21, 1207, "old")};
    games[0].end = RunEnd::Quit;  // at level 999: the ending
    games[0].medals[1] = 3;
    // Only "old" exists in the folder, so the first game's file is reported as gone.
    std::ofstream(dir / "old") << "kova-replay 1\n";  // the other file was deleted by hand
    kovatest::Json json;
    const std::string text = captured([&](std::FILE* out) { printRecordsJson(games, dir.string(), out); });
    ASSERT_TRUE(kovatest::parseJson(text, json)) << text;
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(json["version"].get<int64_t>(), 1);
    ASSERT_EQ(json["games"].size(), 2u);
    const kovatest::Json& first = json["games"][0];
    EXPECT_EQ(first["start"].get<std::string>(), "1970-01-01T00:00:02.000Z");
    EXPECT_EQ(first["seed"].get<int64_t>(), 14000);
    EXPECT_EQ(first["end"].get<std::string>(), "ending");
    EXPECT_EQ(first["level"].get<int64_t>(), 999);
    EXPECT_EQ(first["score"].get<int64_t>(), 9990);
    EXPECT_EQ(first["grade"].get<std::string>(), "S6");
    EXPECT_EQ(first["time"].get<std::string>(), "07:23:46");
    EXPECT_EQ(first["frames"].get<int64_t>(), 26708);
    EXPECT_EQ(first["medals"]["sectionTime"].get<int64_t>(), 3);
    EXPECT_EQ(first["file"].get<std::string>(), "new \"quoted\".kova");
    EXPECT_EQ(json["games"][1]["grade"].get<std::string>(), "9");
    EXPECT_TRUE(first["gone"].get<bool>());
    EXPECT_FALSE(json["games"][1]["gone"].get<bool>());

    // An empty history still prints `games`, as an empty array.
    kovatest::Json empty;
    ASSERT_TRUE(kovatest::parseJson(captured([&](std::FILE* out) { printRecordsJson({}, dir.string(), out); }), empty));
    EXPECT_TRUE(empty["games"].empty());
    EXPECT_TRUE(empty["games"].is_array());
}

TEST(RecordsOutput, GivesTimesGradesAndMedalsAsTheReportNamesThem) {
    // The tab and the quotes in the file name must be escaped in the JSON. The six medal values
    // map, in order, to allClear, sectionTime, skill, recovery, rotate and combo.
    GameRecord g = game(1000, 14, 999, 26608, "a\t\"b\".kova");
    const uint8_t medals[MedalCount] = {1, 2, 3, 0, 3, 1};
    std::copy(medals, medals + MedalCount, g.medals);
    g.sectionCount = 2;
    g.sections[0] = 2400;
    g.sections[1] = 4012;
    g.marks = MarkStepped;
    // One game exactly as kova --records --json and the page write it.
    EXPECT_EQ(jsonText(gameRecordJson(g)),
              R"({"start":"1970-01-01T00:00:01.000Z","seed":7000,"end":"topout","level":999,"score":9990,"grade":"S6",)"
              R"("gradeIndex":14,"time":"07:23:46","clockFrames":26608,"frames":26708,"medals":{"allClear":1,)"
              R"("sectionTime":2,"skill":3,"recovery":0,"rotate":3,"combo":1},"sections":[{"frames":2400,"time":"00:40:00"},)"
              R"({"frames":4012,"time":"01:06:86"}],"marks":["stepped"],"file":"a\t\"b\".kova"})");
    const std::string table = captured([&](std::FILE* out) { printRecordsTable({g}, "/g", out, false); });
    EXPECT_NE(table.find("(medals: all clear, section time, skill, recovery, rotate, combo)"), std::string::npos);
    // Each medal prints as one letter by its value (1 as B, 2 as S, 3 as G) and 0 as '-', so
    // 1,2,3,0,3,1 gives "BSG-GB".
    EXPECT_NE(table.find(" BSG-GB "), std::string::npos) << table;
    // Mark words follow the end word, joined by a comma.
    EXPECT_NE(table.find(" topout,stepped "), std::string::npos) << table;

    // Frames are taken at 60 per second and hundredths are cut off, not rounded: 59 frames is
    // 0.983 s, printed "00:00:98". Minutes never wrap into hours, so 216000 frames is "60:00:00"
    // and UINT32_MAX frames has seven minute digits.
    struct Clock {
        uint32_t frames;
        const char* text;
    };
    // The report's clock: hundredths from frames, minutes as wide as they need.
    for (const Clock& c : {Clock{0, "00:00:00"}, Clock{59, "00:00:98"}, Clock{4012, "01:06:86"},
                           Clock{216000, "60:00:00"}, Clock{UINT32_MAX, "1193046:28:25"}})
        EXPECT_EQ(clockText(c.frames), c.text);
    const GameClock clock{40, 39, 59};
    char reported[ReportClockSize];
    formatReportClock(clock, reported);
    // The report's own text for a clock must equal clockText of that clock converted to frames, so
    // the two conversions agree.
    EXPECT_EQ(clockText(clockFrames(clock)), reported);
    // The report's grade without its padding.
    EXPECT_EQ(gradeText(0), "9");
    EXPECT_EQ(gradeText(14), "S6");
    EXPECT_EQ(gradeText(19), "Gm");
    // Indices past 19 stay at "Gm".
    EXPECT_EQ(gradeText(60), "Gm");
}

TEST(RecordsOutput, TableIsAlignedAndAnEmptyHistorySaysSo) {
    EXPECT_EQ(captured([](std::FILE* out) { printRecordsTable({}, "/g", out, false); }),
              "No games kept yet. Every game played is kept in /g.\n");
    std::vector<GameRecord> games;
    // Starts fall with i, so f0 is the newest. Grade is i % 20, so f13 has the highest grade, and
    // level is i × 70, so f0 is at level 0. The last game is then set to 999, so f13 is also the
    // fastest to the top.
    for (int i = 0; i < 14; ++i) games.push_back(game(100000 - i * 1000, static_cast<uint16_t>(i % 20), static_cast<uint16_t>(i * 70), 100 + i * 977, "f" + std::to_string(i)));
    games.back().level = 999;
    // --all: the newest, f0, ended at level 0 and is listed only so.
    const std::string text = captured([&](std::FILE* out) { printRecordsTable(games, "/g", out, true); });
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Best games: a title, a header and ten rows, best first; then the fastest to 999, then the last ten.
    ASSERT_GE(lines.size(), 12u + 3 + 12);
    EXPECT_EQ(lines[0].rfind("Best games", 0), 0u);
    EXPECT_NE(lines[2].find("f13"), std::string::npos) << "the highest grade first";
    EXPECT_NE(lines[13].find("Fastest to level 999: "), std::string::npos) << text;
    EXPECT_NE(lines[13].find("f13"), std::string::npos) << text;
    EXPECT_EQ(lines[15].rfind("Last 10 of 14 games", 0), 0u) << text;
    EXPECT_NE(lines[17].find("f0"), std::string::npos) << "the newest first";
    EXPECT_EQ(lines.back(), "Files in /g: kova --replay FILE watches one (also --replay best, --replay last)")
        << "the folder once: the names as printed are what --replay takes";
    // Every column starts where its header does: the level column ends at the same place in every row.
    for (size_t header : {size_t(1), size_t(16)}) {
        // `levelEnd` is the column just after the header word "level". In every row the level
        // value must end exactly there and be followed by a space, i.e. be right-aligned under its
        // header.
        const size_t levelEnd = lines[header].find("level") + 5;
        for (size_t row = header + 1; row < header + 11; ++row) {
            ASSERT_GT(lines[row].size(), levelEnd);
            EXPECT_NE(lines[row][levelEnd - 1], ' ') << lines[row];
            EXPECT_EQ(lines[row][levelEnd], ' ') << lines[row];
        }
    }
}

// Section times: on the shell after a game, and for the best games in the table.
TEST(RecordsOutput, SectionTimesOnTheShellAndForTheBestGames) {
    // A game with no finished section gives no section line at all.
    GameRecord none = game(1, 3, 50, 3000, "none");
    EXPECT_EQ(sectionTimesLine(none), "");
    GameRecord two = game(2, 9, 250, 9000, "two");
    two.sectionCount = 2;
    two.sections[0] = 3723;  // 01:02:05
    two.sections[1] = 60;
    // Each entry is its number, right-aligned in two columns, then the time; 60 frames is one
    // second ("00:01:00").
    EXPECT_EQ(sectionTimesLine(two), "Sections:  1 01:02:05   2 00:01:00");
    GameRecord all = game(3, 19, 999, 40000, "all");
    all.sectionCount = SectionCount;
    for (int k = 0; k < SectionCount; ++k) all.sections[k] = 2000 + k;
    // 2000 frames is 33.33 s and 2002 frames is 33.366 s, hence "00:33:33" and "00:33:36".
    EXPECT_EQ(sectionTimesLine(all), "Sections:  1 00:33:33   2 00:33:35   3 00:33:36   4 00:33:38   5 00:33:40\n"
                                     "           6 00:33:41   7 00:33:43   8 00:33:45   9 00:33:46  10 00:33:48")
        << "five to a line: ten fit in 80 columns";

    // The table orders the games as the bests are ranked: "all" (grade index 19), "two" (9),
    // "none" (3).
    const std::string text = captured([&](std::FILE* out) { printRecordsTable({none, two, all}, "/g", out, false); });
    const size_t at = text.find("Section times of the best games");
    ASSERT_NE(at, std::string::npos) << text;
    std::vector<std::string> lines;
    for (size_t start = at; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_GE(lines.size(), 5u) << text;
    // The best first, as in the best games above: all ten sections, then two, then none.
    EXPECT_NE(lines[2].find("00:33:33"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("00:33:48"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("01:02:05  00:01:00"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[4].find(':'), std::string::npos) << "a game with no section finished: " << lines[4];
}

// kova --records --chart: the last 50 games as columns, oldest on the left,
// and each section's best time across them; every line within 80 columns.
TEST(RecordsOutput, ChartOfTheLastFiftyGames) {
    // Section count is i / 6, capped at 10, so section k (counting from 0) exists only where i ≥
    // 6(k + 1). Each time is 3000 + 100k − i, so older games, with larger i, are faster.
    std::vector<GameRecord> games;  // newest first
    for (int i = 0; i < 60; ++i) {
        GameRecord g = game(100000 - i * 1000, static_cast<uint16_t>(i % 20), static_cast<uint16_t>(i * 16), 1000);
        g.sectionCount = static_cast<uint8_t>(std::min(i / 6, 10));
        for (int k = 0; k < g.sectionCount; ++k) g.sections[k] = static_cast<uint32_t>(3000 + k * 100 - i);
        games.push_back(g);
    }
    // The newest game, drawn at the right, now has the top grade index and level.
    games[0].level = 999;  // the newest reached the top
    games[0].grade = 19;
    const std::string text = captured([&](std::FILE* out) { printRecordsChart(games, out, false); });
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Counts UTF-8 characters, not bytes: continuation bytes (10xxxxxx) are skipped, so the
    // three-byte block character counts as one column.
    auto width = [](const std::string& line) {
        size_t columns = 0;
        for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
        return columns;
    };
    for (const std::string& line : lines) EXPECT_LE(width(line), 80u) << line;
    ASSERT_EQ(lines[0], "Grade of the last 50 games (oldest on the left)");
    // The top row is labelled "Gm". A seven-column label is followed by one column for each of the
    // 50 games.
    EXPECT_EQ(lines[1].rfind("   Gm |", 0), 0u) << lines[1];
    EXPECT_EQ(width(lines[1]), 7u + 50) << "a column per game";
    const std::string full = "\u2588";
    EXPECT_EQ(lines[1].substr(lines[1].size() - full.size()), full) << "the newest, on the right, at the top grade";
    const auto level = std::find(lines.begin(), lines.end(), "Level reached");
    ASSERT_NE(level, lines.end());
    // The level rows run from 999 down to 0 over eight rows.
    EXPECT_EQ((level + 1)->rfind("  999 |", 0), 0u);
    EXPECT_EQ((level + 8)->rfind("    0 |", 0), 0u);
    const auto sections = std::find(lines.begin(), lines.end(), "Best time of each section across them");
    ASSERT_NE(sections, lines.end());
    ASSERT_LT(sections + 10, lines.end());
    // Section 1's best among the last 50: the oldest of them with a section (i = 49) has 3000 - 49 frames.
    EXPECT_NE((sections + 1)->find(clockText(3000 - 49)), std::string::npos) << *(sections + 1);
    EXPECT_NE((sections + 8)->find(clockText(3000 + 700 - 49)), std::string::npos) << *(sections + 8);
    EXPECT_EQ(*(sections + 10), "  10 | not finished yet") << "no game of the last 50 finished it";
    // An empty history prints only the line saying so.
    EXPECT_EQ(captured([](std::FILE* out) { printRecordsChart({}, out, false); }), "No games kept yet.\n");
}

// Games left before their first piece locked (level 0) are kept, listed by
// --json, and shown by the table and the chart only with --all.
TEST(RecordsOutput, GamesLeftBeforeAPieceLockedOnlyWithAll) {
    // Level-0 games are hidden unless `all` is set. Their count is given in words, with singular
    // or plural, and the table's totals count only the games shown.
    const GameRecord played = game(3000, 2, 40, 900, "played.kova");
    const GameRecord left = game(2000, 0, 0, 30, "left.kova");
    const GameRecord leftToo = game(1000, 0, 0, 12, "left-too.kova");
    const std::vector<GameRecord> games = {played, left, leftToo};
    struct Case {
        std::vector<GameRecord> games;
        bool all;
        std::vector<std::string> present, absent;
    };
    const Case cases[] = {
        {games, false, {"played.kova", "Last 1 of 1 games", "2 games left before a piece locked are not shown"},
         {"left.kova", "left-too.kova"}},
        {games, true, {"played.kova", "left.kova", "left-too.kova", "Last 3 of 3 games"}, {"not shown"}},
        {{left}, false, {"No games kept yet.", "1 game left before a piece locked is not shown (kova --records --all shows it)"},
         {"left.kova"}},
    };
    for (const Case& c : cases) {
        const std::string table = captured([&](std::FILE* out) { printRecordsTable(c.games, "/g", out, c.all); });
        for (const std::string& word : c.present) EXPECT_NE(table.find(word), std::string::npos) << word << "\n" << table;
        for (const std::string& word : c.absent) EXPECT_EQ(table.find(word), std::string::npos) << word << "\n" << table;
    }
    // The chart: a column per game shown.
    for (bool all : {false, true}) {
        const std::string chart = captured([&](std::FILE* out) { printRecordsChart(games, out, all); });
        // The chart's title counts only the games it draws.
        EXPECT_NE(chart.find(all ? "Grade of the last 3 games" : "Grade of the last 1 games"), std::string::npos) << chart;
        EXPECT_EQ(chart.find("2 games left before a piece locked are not shown") != std::string::npos, !all) << chart;
    }
    // JSON has no `all` flag and lists every game, level 0 included.
    const std::string json = captured([&](std::FILE* out) { printRecordsJson(games, "/nowhere", out); });
    EXPECT_NE(json.find("\"file\":\"left-too.kova\""), std::string::npos) << "--json lists every game";
}

// ---------------------------------------------------------------- rebuild

class RecordsRebuild : public kovatest::TempDirTest {};

// The folder holds a demo copied under a time-stamped name, a recorder's unfinished temporary
// file, a newer-format replay, an unreadable file and a text file. Two are kept and two are
// skipped; the text file is counted neither way.
TEST_F(RecordsRebuild, ReplaysEveryFileAndSkipsTheBadOnes) {
    const std::filesystem::path games = dir / "games";
    std::filesystem::create_directories(games);
    const std::filesystem::path demo = std::filesystem::path(KOVA_SOURCE_DIR) / "demo" / "demo.kova";
    const std::string named = replayFileName(1777636800123, 7);
    std::filesystem::copy_file(demo, games / named);
    // A game killed outright: the recorder's temporary file with what it had written.
    write("games/other.kova.partial-Ab12Cd", "kova-replay 1\nseed 5\n300 -\n1 left\n");
    write("games/newer.kova", "# from a later kova\nkova-replay 2\nseed 1\n");
    write("games/broken.kova", "not a replay\n");
    write("games/notes.txt", "ignored: not a replay file name\n");
    const std::string index = (dir / "records.txt").string();
    // Rebuilding must replace this stale index whole, not add to it.
    std::ofstream(index) << "stale line\n";

    RebuildSummary summary;
    std::string error;
    std::string messages = captured([&](std::FILE* err) {
        EXPECT_TRUE(rebuildGameRecords(games.string(), index, err, summary, error)) << error;
    });
    EXPECT_EQ(summary.kept, 2);
    EXPECT_EQ(summary.skipped, 2);
    EXPECT_NE(messages.find("kova: skipped " + (games / "newer.kova").string() + ": kova-replay 2 is newer"),
              std::string::npos)
        << messages;
    EXPECT_NE(messages.find("kova: skipped " + (games / "broken.kova").string() + ":1:"), std::string::npos)
        << messages;

    std::vector<GameRecord> records;
    RecordsRead read;
    ASSERT_TRUE(loadGameRecords(index, records, read, error)) << error;
    EXPECT_EQ(read.bad + read.torn, 0) << "the stale index is replaced whole";
    ASSERT_EQ(records.size(), 2u);
    // The two records are told apart by file name, because the start of the partial game comes
    // from unshown parsing.
    const GameRecord& kept = records[0].file == named ? records[0] : records[1];
    const GameRecord& partial = records[0].file == named ? records[1] : records[0];
    // This start comes from the replay's file name.
    EXPECT_EQ(kept.startMs, 1777636800123);

    // Each entry is what replaying its file gives.
    Replay replay;
    ASSERT_TRUE(loadReplay(demo.string(), replay, error)) << error;
    HeadlessSettings settings;
    settings.seed = replay.seed;
    auto game = std::make_unique<Game>();
    const HeadlessResult result = runReplay(replay, settings, *game);
    expectSame(kept, recordOfGame(game->players[0], result.end, result.frames, replay.seed,
                                  1777636800123, named));
    EXPECT_EQ(partial.file, "other.kova.partial-Ab12Cd");
    EXPECT_EQ(partial.end, RunEnd::Script);
    // 300 idle frames plus one more with left make 301 frames. The input ran out before the game
    // ended, so its end is Script.
    EXPECT_EQ(partial.frames, 301u);
    EXPECT_EQ(partial.seed, 5u);
}

// A replay that idles on in the ending, where the game is frozen, is judged by
// where its game ended: the rest is not run (here four billion frames).
TEST_F(RecordsRebuild, AReplayIdlingPastItsEndingCostsNothingMore) {
    const std::filesystem::path games = dir / "games";
    std::filesystem::create_directories(games);
    const std::filesystem::path long999 = std::filesystem::path(KOVA_SOURCE_DIR) / "demo" / "long-999.kova";
    const std::string name = replayFileName(1777636800123, 7);
    std::filesystem::copy_file(long999, games / name);
    Replay replay;
    std::string error;
    ASSERT_TRUE(loadReplay(long999.string(), replay, error)) << error;
    std::string idle;
    uint64_t total = replay.totalFrames;
    // Whole idle runs of MaxReplayCount frames are added for as long as the total stays within
    // MaxReplayFrames. Rebuild must stop simulating at the ending yet count every frame.
    for (; total + MaxReplayCount <= MaxReplayFrames; total += MaxReplayCount)
        idle += std::to_string(MaxReplayCount) + " -\n";
    std::ofstream(games / name, std::ios::app) << idle;

    RebuildSummary summary;
    const std::string index = (dir / "records.txt").string();
    captured([&](std::FILE* err) {
        EXPECT_TRUE(rebuildGameRecords(games.string(), index, err, summary, error)) << error;
    });
    std::vector<GameRecord> records;
    RecordsRead read;
    ASSERT_TRUE(loadGameRecords(index, records, read, error)) << error;
    ASSERT_EQ(records.size(), 1u);
    // As if every frame had run: the game's result at the ending, all the replay's frames, a replay that stops.
    HeadlessSettings settings;
    settings.seed = replay.seed;
    auto game = std::make_unique<Game>();
    runReplay(replay, settings, *game);
    ASSERT_EQ(game->players[0].level, LevelCap) << "the long game reaches the ending";
    // The expected record is the one made from the game at the ending, with RunEnd::Script and
    // every frame of the padded file, which prints as "ending" because the level is at the cap.
    EXPECT_EQ(formatRecordLine(records[0]),
              formatRecordLine(recordOfGame(game->players[0], RunEnd::Script, static_cast<uint32_t>(total),
                                            replay.seed, 1777636800123, name)));
    EXPECT_STREQ(recordEndWord(records[0]), "ending");
}

// A missing folder is a success with nothing kept or skipped, and the index it leaves loads as an
// empty history.
TEST_F(RecordsRebuild, AnEmptyOrMissingFolderGivesAnEmptyIndex) {
    RebuildSummary summary;
    std::string error;
    const std::string index = (dir / "records.txt").string();
    captured([&](std::FILE* err) {
        EXPECT_TRUE(rebuildGameRecords((dir / "none").string(), index, err, summary, error)) << error;
    });
    EXPECT_EQ(summary.kept + summary.skipped, 0);
    std::vector<GameRecord> records;
    RecordsRead read;
    ASSERT_TRUE(loadGameRecords(index, records, read, error));
    EXPECT_TRUE(records.empty());
}

}  // namespace
