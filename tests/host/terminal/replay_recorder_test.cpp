/*
 * Tests that the recorder's output replays frame for frame. Frames from recordFrame are collapsed
 * into runs of equal input and kept in a temporary file, and the target path appears only when
 * finishRecording or rescueRecording completes it. Each test calls openRecording first, then
 * recordFrame once per frame with a rising timestamp, then finishRecording or rescueRecording. The
 * checks cover the run text and its round trip through loadReplay, the file mode, refusing to
 * overwrite without force, bad targets, flushing at least once a second and keeping every frame on
 * the crash path.
 */
#include "host/terminal/replay_recorder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/player.h"
#include "host/platform.h"

namespace {

namespace fs = std::filesystem;
// Nanoseconds per frame at 60 frames a second; integer division makes it 16,666,666. Timestamps
// are i * Frame, so 60 frames span one second, which the flush test relies on.
constexpr int64_t Frame = 1'000'000'000 / 60;

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Events are appended in the order given, and eventCount counts them. For example, frame(0,
// {Vk::F4, Vk::Escape}) has keys 0 and two events.
FrameInput frame(uint8_t keys, std::initializer_list<uint16_t> events = {}) {
    FrameInput input{keys, 0, {}};
    for (uint16_t event : events) input.events[input.eventCount++] = event;
    return input;
}

// Every frame's keys and events, as the replay feeds them to the game.
std::vector<std::string> expand(const Replay& replay) {
    std::vector<std::string> frames;
    for (const ReplayRun& run : replay.runs)
        for (uint32_t i = 0; i < run.count; ++i) {
            std::string f = std::to_string(run.input.keys);
            // A run's events belong only to its first frame (i == 0). So the run "3 left+f3"
            // expands to "left,F3", "left", "left", matching inputs seven to nine.
            for (int e = 0; i == 0 && e < run.input.eventCount; ++e) f += "," + std::to_string(run.input.events[e]);
            frames.push_back(f);
        }
    return frames;
}

std::vector<std::string> expand(const std::vector<FrameInput>& inputs) {
    std::vector<std::string> frames;
    for (const FrameInput& input : inputs) {
        std::string f = std::to_string(input.keys);
        for (int e = 0; e < input.eventCount; ++e) f += "," + std::to_string(input.events[e]);
        frames.push_back(f);
    }
    return frames;
}

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX with unique characters and creates the directory. A failing
        // ASSERT in SetUp stops the test before it runs.
        char pattern[] = "/tmp/kova-record-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = (dir_ / "game.kova").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Counts the directory's entries, so a temporary file still present after finishing makes the
    // count 2.
    size_t filesInDir() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }

    fs::path dir_;
    std::string path_;
};

TEST_F(RecorderTest, WritesRunsThatReplayFrameForFrame) {
    // The expected runs are 3 frames of no keys, 2 left, 1 left+a, and 3 left that start with F3.
    // Then 1 frame of no keys carries F4 and Escape. The two plain left frames after the F3 frame
    // join its run because the event belongs to the run's first frame.
    const std::vector<FrameInput> inputs = {
        frame(0), frame(0), frame(0), frame(BtnLeft), frame(BtnLeft), frame(BtnLeft | BtnA),
        frame(BtnLeft, {Vk::F3}), frame(BtnLeft), frame(BtnLeft), frame(0, {Vk::F4, Vk::Escape}),
    };
    ReplayRecorder recorder;
    std::string error;
    ASSERT_TRUE(openRecording(recorder, path_, false, error)) << error;
    for (size_t i = 0; i < inputs.size(); ++i) recordFrame(recorder, 0xC0FFEE, inputs[i], int64_t(i) * Frame);
    EXPECT_FALSE(fs::exists(path_)) << "the target appears only when the recording is complete";
    ASSERT_TRUE(finishRecording(recorder, 0xC0FFEE, error)) << error;
    EXPECT_EQ(filesInDir(), 1u) << "the temporary file is left behind";

    // The seed is written in decimal (0xC0FFEE is 12648430). Each run is a count followed by its
    // keys and events joined by "+", with "-" for no keys.
    EXPECT_EQ(readFile(path_), "kova-replay 1\nseed 12648430\n3 -\n2 left\n1 left+a\n3 left+f3\n1 f4+esc\n");
    Replay replay;
    ASSERT_TRUE(loadReplay(path_, replay, error)) << error;
    EXPECT_EQ(replay.seed, 0xC0FFEEu);
    EXPECT_EQ(expand(replay), expand(inputs));

    struct stat status{};
    ASSERT_EQ(stat(path_.c_str(), &status), 0);
    // umask can only be read by setting it, so it is set to 0 and the old mask is put back at
    // once.
    mode_t mask = umask(0);
    umask(mask);
    // The file gets the usual creation mode under the umask. For example, a mask of 022 gives
    // 0644.
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST_F(RecorderTest, NeverReplacesAFileUnlessForced) {
    std::ofstream(path_) << "precious";
    ReplayRecorder refused;
    std::string error;
    EXPECT_FALSE(openRecording(refused, path_, false, error));
    // The refusal's message names the option that allows overwriting.
    EXPECT_NE(error.find("--force"), std::string::npos) << error;
    EXPECT_EQ(readFile(path_), "precious");

    ReplayRecorder forced;
    ASSERT_TRUE(openRecording(forced, path_, true, error)) << error;
    // Even when forced, opening leaves the old file in place until the recording finishes.
    EXPECT_EQ(readFile(path_), "precious") << "replaced before the end";
    recordFrame(forced, 5, frame(0), 0);
    ASSERT_TRUE(finishRecording(forced, 5, error)) << error;
    EXPECT_EQ(readFile(path_), "kova-replay 1\nseed 5\n1 -\n");

    ReplayRecorder directory;
    // A directory is refused even with force, and so is a file in a directory that does not exist.
    EXPECT_FALSE(openRecording(directory, dir_.string(), true, error));
    ReplayRecorder missing;
    EXPECT_FALSE(openRecording(missing, (dir_ / "no" / "such.kova").string(), false, error));
    EXPECT_NE(error.find("such.kova"), std::string::npos) << error;
}

// The temporary file holds every frame but those of the last second, and a
// run counted across the writes still ends up as one line.
TEST_F(RecorderTest, FlushesAtLeastOnceASecond) {
    ReplayRecorder recorder;
    std::string error;
    ASSERT_TRUE(openRecording(recorder, path_, false, error)) << error;
    // 150 frames span about 2.5 seconds: 140 with Down, then 10 with no keys.
    for (int i = 0; i < 150; ++i) recordFrame(recorder, 1, frame(i < 140 ? BtnDown : 0), int64_t(i) * Frame);
    Replay partial;
    ASSERT_TRUE(parseReplay(readFile(recorder.tempPath), "temp", partial, error)) << error;
    // The temporary file may lack at most the last second's 60 frames, so it holds between 90 and
    // 150.
    EXPECT_GE(partial.totalFrames, 150u - 60u);
    EXPECT_LE(partial.totalFrames, 150u);
    ASSERT_TRUE(finishRecording(recorder, 1, error)) << error;
    Replay whole;
    ASSERT_TRUE(loadReplay(path_, whole, error)) << error;
    EXPECT_EQ(whole.totalFrames, 150u);
    // The 140 Down frames, counted across several flushes, still come out as one run line.
    EXPECT_EQ(readFile(path_), "kova-replay 1\nseed 1\n140 down\n10 -\n");
}

// The crash path keeps every frame recorded, the one in progress included.
TEST_F(RecorderTest, RescueKeepsTheGameSoFar) {
    ReplayRecorder recorder;
    std::string error;
    ASSERT_TRUE(openRecording(recorder, path_, false, error)) << error;
    // 1234 frames repeat a pattern of 30 frames of Right and 70 of no keys. The last run ends
    // mid-pattern at 34 frames.
    for (int i = 0; i < 1234; ++i) recordFrame(recorder, 9, frame(i % 100 < 30 ? BtnRight : 0), int64_t(i) * Frame);
    // rescueRecording takes no seed and gives no error, yet the target loads with every frame, and
    // only one file remains.
    rescueRecording(recorder);
    Replay replay;
    ASSERT_TRUE(loadReplay(path_, replay, error)) << error;
    EXPECT_EQ(replay.totalFrames, 1234u);
    EXPECT_EQ(filesInDir(), 1u);
}

}  // namespace
