// The end of a kept game when its files fight back (POSIX: a file size limit,
// a FIFO): what was saved is indexed and marked, nothing waits, and a game
// that could not be indexed says how to bring it back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/step/game.h"
#include "host/kept_games.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Checks how ending a kept game copes when its files misbehave. Each test points XDG_DATA_HOME,
// through testEnv and dataHome, at a data folder in a fresh temp dir, sets up kept games there and
// begins one, then records frames with playFrames before calling endKeptGame. One test caps the
// file size while recording and expects the cut recording indexed and marked; the other puts a
// folder or an unread FIFO at the index path and expects an unindexed game with a rebuild hint.
std::string dataHome;
// Answers environment lookups for setUpKeptGames: only XDG_DATA_HOME has a value, and dataHome is
// global so the returned pointer outlives SetUp.
const char* testEnv(const char* name) {
    if (std::strcmp(name, "XDG_DATA_HOME") == 0) return dataHome.c_str();
    return nullptr;
}

// One frame at 60 per second, in nanoseconds: 1e9 / 60, rounded up.
constexpr int64_t FrameNs = 16'666'667;

class KeptGameLimits : public kovatest::TempDirTest {
protected:
    KeptGames kept;
    std::unique_ptr<Game> game = std::make_unique<Game>();

    void SetUp() override {
        TempDirTest::SetUp();
        dataHome = (dir / "data").string();
        std::string error;
        ASSERT_TRUE(setUpKeptGames(kept, false, testEnv, error)) << error;
        ASSERT_TRUE(beginKeptGame(kept, 1777636800123, error)) << error;
        startGame(*game, 5);
    }
    // Frames whose keys change often, flushed every few frames: a file that grows.
    void playFrames(int count) {
        for (int i = 0; i < count; ++i) {
            // Keys by frame: i divisible by 3 gives BtnLeft, else divisible by 5 gives BtnA, else
            // none; so i = 0, 3, 5, 6, 9, 10 press Left, Left, A, Left, Left, A. Timestamps run
            // nine frame lengths apart.
            recordFrame(kept.recorder, 5, kovatest::frameInput(i % 3 == 0 ? BtnLeft : i % 5 == 0 ? BtnA : 0),
                        int64_t(i) * FrameNs * 9);
            game->loopCounter++;
        }
    }
    std::vector<GameRecord> index(RecordsRead& read) {
        std::vector<GameRecord> games;
        std::string error;
        EXPECT_TRUE(loadGameRecords(kept.indexPath, games, read, error)) << error;
        return games;
    }
};

TEST_F(KeptGameLimits, ARecordingCutShortIsIndexedAndMarkedCut) {
    rlimit original{};
    getrlimit(RLIMIT_FSIZE, &original);
    struct sigaction ignore{}, previous{};
    ignore.sa_handler = SIG_IGN;
    // With SIGXFSZ ignored, a write past the 200-byte limit fails with an error instead of killing
    // the test process.
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limit{200, original.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
    playFrames(1200);
    // The limit and handler come back before endKeptGame, so the index can still be written and
    // result.indexed is true.
    setrlimit(RLIMIT_FSIZE, &original);
    sigaction(SIGXFSZ, &previous, nullptr);

    KeptGame result;
    std::string error;
    EXPECT_FALSE(endKeptGame(kept, *game, RunEnd::Quit, result, error));
    EXPECT_NE(error.find("saved the first "), std::string::npos) << error;
    EXPECT_NE(error.find("in the records, marked cut"), std::string::npos) << error;
    EXPECT_TRUE(result.indexed);
    RecordsRead read;
    const std::vector<GameRecord> games = index(read);
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].marks, MarkCutShort);
    // The index counts every recorded frame, not only those that fit in the file.
    EXPECT_EQ(games[0].frames, 1200u);
    EXPECT_TRUE(fs::exists(fs::path(kept.gamesFolder) / games[0].file)) << games[0].file;
}

TEST_F(KeptGameLimits, AGameThatCannotBeIndexedSaysHowToBringItBack) {
    const struct {
        const char* what;
        void (*make)(const std::string& path);
    } cases[] = {
        {"the index is a folder", [](const std::string& path) { fs::create_directories(path); }},
        {"the index is a FIFO with no reader (never waited on)",
         [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
    };
    for (const auto& c : cases) {
        // After a previous case's endKeptGame the recorder has no open file, so each later case
        // begins its own game.
        if (kept.recorder.fd < 0) {
            std::string error;
            ASSERT_TRUE(beginKeptGame(kept, 1777636900123, error)) << error;
        }
        fs::create_directories(fs::path(kept.indexPath).parent_path());
        c.make(kept.indexPath);
        playFrames(100);
        KeptGame result;
        std::string error;
        EXPECT_FALSE(endKeptGame(kept, *game, RunEnd::Quit, result, error)) << c.what;
        EXPECT_FALSE(result.indexed) << c.what;
        EXPECT_NE(error.find("this game is not in the records"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find("kova --records --rebuild"), std::string::npos) << c.what << ": " << error;
        // Clears the folder or FIFO so the next case starts with the index path free.
        fs::remove_all(kept.indexPath);
    }
}

}  // namespace
