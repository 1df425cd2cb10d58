// The recorder on Windows files: what it leaves on disk at every point.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/state/player.h"
#include "host/platform.h"
#include "host/recorder.h"

namespace {

namespace fs = std::filesystem;
// One sixtieth of a second in nanoseconds: 1,000,000,000 / 60 truncates to 16,666,666.
constexpr int64_t Frame = 1'000'000'000 / 60;

// Reads the file's bytes unchanged, with no newline translation.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Events are stored in the order given, and eventCount counts them.
FrameInput frame(uint8_t keys, std::initializer_list<uint16_t> events = {}) {
    FrameInput input{keys, 0, {}};
    for (uint16_t event : events) input.events[input.eventCount++] = event;
    return input;
}

class WindowsRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep concurrent runs and separate tests out of each other's
        // files. TearDown removes the whole directory.
        dir_ = fs::temp_directory_path() /
               ("kova-record-" + std::to_string(GetCurrentProcessId()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        path_ = (dir_ / "game.kova").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Counts every entry, so a leftover temporary file shows up as an extra one.
    size_t filesInDir() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }

    fs::path dir_;
    std::string path_;
};

TEST_F(WindowsRecorderTest, WritesRunsThatReplayFrameForFrame) {
    // Run-length view: 3 idle frames, 2 with Left, 1 with Left+A, 3 with Left where the first also
    // carries F3, and a final idle frame with F4 and Escape.
    const FrameInput inputs[] = {
        frame(0), frame(0), frame(0), frame(BtnLeft), frame(BtnLeft), frame(BtnLeft | BtnA),
        frame(BtnLeft, {Vk::F3}), frame(BtnLeft), frame(BtnLeft), frame(0, {Vk::F4, Vk::Escape}),
    };
    ReplayRecorder recorder;
    std::string error;
    ASSERT_TRUE(openRecording(recorder, path_, false, error)) << error;
    // Each frame is stamped i frames after time 0.
    for (size_t i = 0; i < std::size(inputs); ++i) recordFrame(recorder, 0xC0FFEE, inputs[i], int64_t(i) * Frame);
    EXPECT_FALSE(fs::exists(path_)) << "the target appears only when the recording is complete";
    ASSERT_TRUE(finishRecording(recorder, 0xC0FFEE, error)) << error;
    // After finishing, the directory holds one entry, the finished recording.
    EXPECT_EQ(filesInDir(), 1u) << "the temporary file is left behind";
    // The seed 0xC0FFEE is written in decimal as 12648430.
    EXPECT_EQ(readFile(path_), "kova-replay 1\nseed 12648430\n3 -\n2 left\n1 left+a\n3 left+f3\n1 f4+esc\n");
    Replay replay;
    ASSERT_TRUE(loadReplay(path_, replay, error)) << error;
    // The loaded replay expands the five run lines back to all 10 frames.
    EXPECT_EQ(replay.totalFrames, std::size(inputs));
}

TEST_F(WindowsRecorderTest, NeverReplacesAFileUnlessForced) {
    std::ofstream(path_, std::ios::binary) << "precious";
    ReplayRecorder refused;
    std::string error;
    // Unforced, an existing target is refused at open, the error mentions --force and the file
    // keeps its bytes.
    EXPECT_FALSE(openRecording(refused, path_, false, error));
    EXPECT_NE(error.find("--force"), std::string::npos) << error;
    EXPECT_EQ(readFile(path_), "precious");

    ReplayRecorder forced;
    ASSERT_TRUE(openRecording(forced, path_, true, error)) << error;
    // A forced open leaves the old file in place until finishRecording.
    EXPECT_EQ(readFile(path_), "precious") << "replaced before the end";
    recordFrame(forced, 5, frame(0), 0);
    ASSERT_TRUE(finishRecording(forced, 5, error)) << error;
    EXPECT_EQ(readFile(path_), "kova-replay 1\nseed 5\n1 -\n");

    ReplayRecorder directory;
    // A directory is refused even when forced, and a target under a missing folder fails with an
    // error naming the file.
    EXPECT_FALSE(openRecording(directory, dir_.string(), true, error));
    ReplayRecorder missing;
    EXPECT_FALSE(openRecording(missing, (dir_ / "no" / "such.kova").string(), false, error));
    EXPECT_NE(error.find("such.kova"), std::string::npos) << error;
}

// The temporary file holds every frame but those of the last second, and the
// crash path writes the rest and renames the file into place.
TEST_F(WindowsRecorderTest, FlushesAtLeastOnceASecondAndACrashKeepsEverything) {
    ReplayRecorder recorder;
    std::string error;
    ASSERT_TRUE(openRecording(recorder, path_, false, error)) << error;
    // 60 frames take 999,999,960 ns, just short of a second, so frame 61, at 1,016,666,626, is the
    // first a second after frame 0. The Down run then counts frames 0 to 61, which is 62.
    for (int i = 0; i < 70; ++i) recordFrame(recorder, 9, frame(i < 65 ? BtnDown : 0), i * Frame);
    EXPECT_EQ(readFile(recorder.tempPath), "kova-replay 1\nseed 9\n62 down\n")
        << "flushed at the frame a second after the first, the open run as it stood";
    recordFrame(recorder, 9, frame(0, {Vk::Escape}), 70 * Frame);
    // rescueRecording writes what the temp file lacks: the Down run grown to 65, 5 idle frames and
    // the Escape frame 70. It then moves the file to the target, leaving one entry.
    rescueRecording(recorder);
    EXPECT_EQ(filesInDir(), 1u);
    EXPECT_EQ(readFile(path_), "kova-replay 1\nseed 9\n65 down\n5 -\n1 esc\n");
}

// Unforced, the end never replaces a file that appeared during the game: the
// recording takes a free name beside it. Forced, it replaces it.
TEST_F(WindowsRecorderTest, NeverReplacesAFileThatAppearedUnlessForced) {
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "forced" : "not forced");
        // Both names are cleared so each pass starts from an empty directory.
        fs::remove(path_);
        fs::remove(dir_ / "game-2.kova");
        ReplayRecorder recorder;
        std::string error;
        ASSERT_TRUE(openRecording(recorder, path_, force, error)) << error;
        recordFrame(recorder, 7, frame(BtnLeft), 0);
        // The target appears after open, between recording and finishing.
        std::ofstream(path_, std::ios::binary) << "precious";
        const bool ok = finishRecording(recorder, 7, error);
        EXPECT_EQ(ok, force) << error;
        // Unforced, the recording lands in game-2.kova and finishRecording returns false naming
        // it. Forced, it replaces the new file and returns true.
        EXPECT_EQ(readFile(force ? path_ : (dir_ / "game-2.kova").string()), "kova-replay 1\nseed 7\n1 left\n");
        if (!force) {
            EXPECT_EQ(readFile(path_), "precious");
            EXPECT_NE(error.find("game-2.kova"), std::string::npos) << error;
        }
        // Unforced leaves the untouched file and game-2.kova, which is 2 entries. Forced leaves
        // just the target.
        EXPECT_EQ(filesInDir(), force ? 1u : 2u) << "a temporary file is left behind";
    }
}

}  // namespace
