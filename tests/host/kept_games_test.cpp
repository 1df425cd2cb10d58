// Every game kept and play again: games played one after another on one open
// platform, each its own replay file in the games folder and its own index
// entry, each entry what a rebuild from its file gives.
#include "host/kept_games.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/headless/runner.h"
#include "host/records_rebuild.h"
#include "host/session.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

using kovatest::FakePlatform;
using kovatest::frameInput;
namespace fs = std::filesystem;

namespace {

std::string dataHome;  // XDG_DATA_HOME of the environment below
const char* testEnv(const char* name) {
    // The games' place on every system: XDG_DATA_HOME, or LOCALAPPDATA on Windows.
    if (std::strcmp(name, "XDG_DATA_HOME") == 0 || std::strcmp(name, "LOCALAPPDATA") == 0) return dataHome.c_str();
    if (std::strcmp(name, "HOME") == 0) return "/nonexistent-home";
    return nullptr;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class KeptGamesTest : public kovatest::TempDirTest {
protected:
    FakePlatform live;
    std::unique_ptr<Session> owned = std::make_unique<Session>();
    Session& session = *owned;
    Options options;

    void SetUp() override {
        TempDirTest::SetUp();
        dataHome = (dir / "data").string();
        options.configFile = write("kova.conf", "# the defaults\n");
        live.tick = 1000;
        live.tickStep = 7777;
    }
    fs::path gamesFolder() const { return dir / "data" / "kova" / "games"; }
    std::string indexPath() const { return (dir / "data" / "kova" / "records.txt").string(); }

    // The replay files of the games folder, by name.
    std::vector<std::string> replayFiles() const {
        std::vector<std::string> names;
        std::error_code failure;
        for (fs::directory_iterator it(gamesFolder(), failure), end; !failure && it != end; ++it)
            names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<GameRecord> index() const {
        std::vector<GameRecord> games;
        RecordsRead read;
        std::string error;
        EXPECT_TRUE(loadGameRecords(indexPath(), games, read, error)) << error;
        EXPECT_EQ(read.bad + read.torn, 0);
        return games;
    }
    // The index a rebuild from the replay files alone gives, newest first.
    std::vector<GameRecord> rebuiltIndex() const {
        const std::string rebuilt = (dir / "rebuilt.txt").string();
        RebuildSummary summary;
        std::string error;
        EXPECT_TRUE(rebuildGameRecords(gamesFolder().string(), rebuilt, stderr, summary, error)) << error;
        std::vector<GameRecord> games;
        RecordsRead read;
        EXPECT_TRUE(loadGameRecords(rebuilt, games, read, error)) << error;
        return games;
    }
    int play() {
        std::string error;
        EXPECT_TRUE(openSession(options, session, error, testEnv)) << error;
        const int code = runSession(session, live, error);
        EXPECT_EQ(code, 0) << error;
        return code;
    }
};

TEST_F(KeptGamesTest, TwoGamesWithPlayAgainAreTwoFilesAndTwoEntries) {
    // No keys: each game tops out by itself; the first report asks for another game.
    live.afterReports = {kovatest::PlayAgain, kovatest::Leave};
    play();
    EXPECT_EQ(std::count(live.calls.begin(), live.calls.end(), "open"), 1) << "one screen for both games";
    EXPECT_EQ(std::count(live.calls.begin(), live.calls.end(), "close"), 1);
    ASSERT_EQ(session.games.size(), 2u);
    EXPECT_EQ(session.games[0].end, RunEnd::GameOver);
    EXPECT_EQ(session.games[1].end, RunEnd::GameOver);
    EXPECT_FALSE(sessionFailed(session));

    const std::vector<std::string> files = replayFiles();
    ASSERT_EQ(files.size(), 2u) << "no temporary file is left";
    std::vector<GameRecord> entries = index();
    ASSERT_EQ(entries.size(), 2u);
    std::reverse(entries.begin(), entries.end());  // the index lists the newest first
    EXPECT_EQ(entries[0].seed, 1000u);
    EXPECT_EQ(entries[1].seed, 8777u) << "the second game took a new start tick";
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(entries[i].file, files[i]);
        EXPECT_EQ(entries[i].end, RunEnd::GameOver);
        // Each file replays headless to its game's report.
        Replay replay;
        std::string error;
        ASSERT_TRUE(loadReplay((gamesFolder() / files[i]).string(), replay, error)) << error;
        HeadlessSettings settings;
        settings.seed = replay.seed;
        auto replayed = std::make_unique<Game>();
        const HeadlessResult result = runReplay(replay, settings, *replayed);
        EXPECT_EQ(result.end, RunEnd::GameOver);
        EXPECT_FALSE(session.games[i].report.empty());
        EXPECT_EQ(result.report, session.games[i].report);
    }
    EXPECT_EQ(session.games[0].bestLine.rfind("Personal best: ", 0), 0u) << session.games[0].bestLine;

    // The index is what a rebuild from the files alone gives.
    std::vector<GameRecord> again = rebuiltIndex();
    ASSERT_EQ(again.size(), 2u);
    std::reverse(again.begin(), again.end());
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(formatRecordLine(again[i]), formatRecordLine(entries[i]));
}

// A pause runs no frame: the paused game's file holds only the frames played
// and replays to its report; its entry is marked "paused", the next game's not.
TEST_F(KeptGamesTest, APausedGameIsMarkedAndItsFileHoldsNoPause) {
    live.afterReports = {kovatest::PlayAgain, kovatest::Leave};
    live.hostKeys = {0, 0, HostPauseKey, 0, 0, 0, HostPauseKey};
    play();
    ASSERT_EQ(session.games.size(), 2u);
    std::vector<GameRecord> entries = index();
    ASSERT_EQ(entries.size(), 2u);
    std::reverse(entries.begin(), entries.end());
    EXPECT_EQ(entries[0].marks, MarkPaused);
    EXPECT_NE(formatRecordLine(entries[0]).find("marks=paused"), std::string::npos) << formatRecordLine(entries[0]);
    EXPECT_EQ(entries[1].marks, 0);
    Replay replay;
    std::string error;
    ASSERT_TRUE(loadReplay((gamesFolder() / entries[0].file).string(), replay, error)) << error;
    EXPECT_EQ(replay.totalFrames, entries[0].frames);
    HeadlessSettings settings;
    settings.seed = replay.seed;
    auto replayed = std::make_unique<Game>();
    EXPECT_EQ(runReplay(replay, settings, *replayed).report, session.games[0].report);
}

TEST_F(KeptGamesTest, EachWayOutIsKeptWithItsEnd) {
    const struct {
        const char* what;
        std::deque<FrameInput> script;
        bool quitRequest;
        RunEnd end;
    } cases[] = {
        {"Escape", {frameInput(0), frameInput(BtnLeft), frameInput(0, {Vk::Escape})}, false, RunEnd::Quit},
        {"a hang-up", {frameInput(0), frameInput(BtnA)}, true, RunEnd::Script},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir / "data");
        FakePlatform platform;
        platform.script = c.script;
        platform.quit = c.quitRequest;
        auto one = std::make_unique<Session>();
        std::string error;
        ASSERT_TRUE(openSession(options, *one, error, testEnv)) << error;
        ASSERT_EQ(runSession(*one, platform, error), 0) << error;
        const Game* game = one->game;
        const std::vector<GameRecord> entries = index();
        ASSERT_EQ(entries.size(), 1u) << c.what;
        EXPECT_EQ(entries[0].end, c.end) << c.what;
        EXPECT_EQ(entries[0].frames, game->loopCounter) << c.what;
        // The end a rebuild names from the file alone.
        Replay replay;
        ASSERT_TRUE(loadReplay((gamesFolder() / entries[0].file).string(), replay, error)) << error;
        HeadlessSettings settings;
        settings.seed = replay.seed;
        auto replayed = std::make_unique<Game>();
        const HeadlessResult result = runReplay(replay, settings, *replayed);
        EXPECT_EQ(recordOfGame(replayed->players[0], result.end, 0, 0, 0, "").end, c.end) << c.what;
        EXPECT_EQ(result.frames, entries[0].frames) << c.what;
    }
}

// Frame stepping switched on, even for a moment, marks the game "stepped",
// as a rebuild from its file finds too, and it sets no personal best.
TEST_F(KeptGamesTest, AGamePlayedWithFrameSteppingIsMarkedAndSetsNoBest) {
    live.script = {frameInput(0), frameInput(0, {Vk::F3}), frameInput(BtnLeft, {Vk::F4}), frameInput(0),
                   frameInput(0, {Vk::Escape})};
    play();
    std::vector<GameRecord> entries = index();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].marks & MarkStepped, MarkStepped);
    ASSERT_EQ(session.games.size(), 1u);
    EXPECT_EQ(session.games[0].bestLine, "") << "the first game kept, yet no best";

    const std::vector<GameRecord> again = rebuiltIndex();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(formatRecordLine(again[0]), formatRecordLine(entries[0]));
}

TEST_F(KeptGamesTest, RecordWritesItsFileToo) {
    options.recordFile = (dir / "mine.kova").string();
    live.script = {frameInput(0), frameInput(BtnRight), frameInput(0, {Vk::Escape})};
    play();
    const std::vector<std::string> files = replayFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(readAll(dir / "mine.kova"), readAll(gamesFolder() / files[0])) << "the same game in both";
}

TEST_F(KeptGamesTest, NoSaveKeepsNothing) {
    options.noSave = true;
    live.afterReports = {kovatest::PlayAgain, kovatest::Leave};
    play();
    EXPECT_EQ(session.games.size(), 2u);
    EXPECT_FALSE(fs::exists(dir / "data")) << "no folder, no index";
}

TEST_F(KeptGamesTest, WithoutAPlaceTheGameIsPlayedAndTheShellIsTold) {
    dataHome.clear();
    const auto noHome = [](const char*) -> const char* { return nullptr; };
    std::string error;
    ASSERT_TRUE(openSession(options, session, error, noHome)) << error;
    live.script = {frameInput(0, {Vk::Escape})};
    EXPECT_EQ(runSession(session, live, error), 0);
    EXPECT_NE(session.keepProblem.find("games are not kept"), std::string::npos);
    EXPECT_EQ(session.games.size(), 1u);
    // A game not kept exits 1 however it came about, as a full disk does.
    EXPECT_TRUE(sessionFailed(session));
}


// Splits: once a best is kept, a new game runs the best beside it, unseen,
// and each present says where the best stood at that frame.
TEST_F(KeptGamesTest, TheNextGameIsPacedByTheBest) {
    play();  // no keys: the first game tops out by itself and is the best
    const std::vector<GameRecord> entries = index();
    ASSERT_EQ(entries.size(), 1u);

    FakePlatform next;
    next.tick = 555;
    auto second = std::make_unique<Session>();
    std::string error;
    ASSERT_TRUE(openSession(options, *second, error, testEnv)) << error;
    ASSERT_TRUE(second->hasBest);
    ASSERT_NE(second->pace, nullptr);
    ASSERT_TRUE(startSession(*second, next));
    for (int tick = 0; tick < 900; ++tick) stepSession(*second, next);
    Replay replay;
    ASSERT_TRUE(loadReplay((gamesFolder() / entries[0].file).string(), replay, error)) << error;
    HeadlessSettings settings;
    settings.seed = replay.seed;
    settings.frames = second->game->loopCounter;
    auto straight = std::make_unique<Game>();
    runReplay(replay, settings, *straight);
    EXPECT_TRUE(next.lastSummary.paced);
    EXPECT_GT(next.lastSummary.paceLevel, 0);
    EXPECT_EQ(next.lastSummary.paceLevel, straight->players[0].level) << "the best at this frame";
    EXPECT_EQ(next.lastSummary.bestSectionCount, entries[0].sectionCount);
    EXPECT_EQ(second->game->startTick, 555u) << "the game played is its own";
}

// kova --forget: the kept game's file and its entry go, the others stay.
TEST_F(KeptGamesTest, ForgetRemovesAGameAndItsEntry) {
    live.afterReports = {kovatest::PlayAgain, kovatest::Leave};
    play();
    const std::vector<std::string> files = replayFiles();
    ASSERT_EQ(files.size(), 2u);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(forgetGame(files[0], out, err, testEnv), 0);
    EXPECT_EQ(replayFiles(), std::vector<std::string>{files[1]});
    std::vector<GameRecord> entries = index();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].file, files[1]);
    std::rewind(out);
    char said[512] = {};
    EXPECT_GT(std::fread(said, 1, sizeof said - 1, out), 0u);
    EXPECT_NE(std::string(said).find("removed " + (gamesFolder() / files[0]).string()), std::string::npos) << said;

    EXPECT_EQ(forgetGame(files[0], out, err, testEnv), 1) << "gone already";
    EXPECT_EQ(forgetGame("last", out, err, testEnv), 0);
    EXPECT_TRUE(replayFiles().empty());
    EXPECT_TRUE(index().empty());
    std::fclose(out);
    std::fclose(err);
}

// --replay best, --replay last and the names --records prints: each opens
// the kept game it stands for.
TEST_F(KeptGamesTest, BestLastAndNamesInTheGamesFolderFindTheirFiles) {
    std::string path, error;
    for (const char* name : {"best", "last"}) {
        EXPECT_FALSE(keptGamePath(name, testEnv, path, error)) << name;
        EXPECT_EQ(error, std::string(name) + ": no game kept yet (kova --records lists them)");
    }
    fs::create_directories(gamesFolder());
    GameRecord better, newer;
    better.startMs = 1000;
    better.grade = 9;
    better.file = "better.kova";
    newer.startMs = 2000;
    newer.grade = 2;
    newer.file = "newer.kova";
    ASSERT_TRUE(appendGameRecord(indexPath(), better, error)) << error;
    ASSERT_TRUE(appendGameRecord(indexPath(), newer, error)) << error;
    std::ofstream(gamesFolder() / "newer.kova") << "kova-replay 1\n";
    const std::string here = write("here.kova", "kova-replay 1\n");
    const struct {
        std::string name;
        std::string path;
    } cases[] = {
        {"best", (gamesFolder() / "better.kova").string()},
        {"last", (gamesFolder() / "newer.kova").string()},
        {"newer.kova", (gamesFolder() / "newer.kova").string()},  // a name as --records prints it
        {here, here},  // a file as given
        {"missing.kova", "missing.kova"},  // left for the reader's message
        {"-", "-"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(keptGamePath(c.name, testEnv, path, error)) << c.name << ": " << error;
        EXPECT_EQ(path, c.path) << c.name;
    }
}

}  // namespace
