#include "host/recorder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "game/player.h"
#include "host/platform.h"

namespace {

namespace fs = std::filesystem;
constexpr int64_t Frame = 1'000'000'000 / 60;

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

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
        char pattern[] = "/tmp/kova-record-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = (dir_ / "game.kova").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    size_t filesInDir() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }

    fs::path dir_;
    std::string path_;
};

TEST_F(RecorderTest, WritesRunsThatReplayFrameForFrame) {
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

    EXPECT_EQ(readFile(path_), "kova-replay 1\nseed 12648430\n3 -\n2 left\n1 left+a\n3 left+f3\n1 f4+esc\n");
    Replay replay;
    ASSERT_TRUE(loadReplay(path_, replay, error)) << error;
    EXPECT_EQ(replay.seed, 0xC0FFEEu);
    EXPECT_EQ(expand(replay), expand(inputs));

    struct stat status{};
    ASSERT_EQ(stat(path_.c_str(), &status), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST_F(RecorderTest, NeverReplacesAFileUnlessForced) {
    std::ofstream(path_) << "precious";
    ReplayRecorder refused;
    std::string error;
    EXPECT_FALSE(openRecording(refused, path_, false, error));
    EXPECT_NE(error.find("--force"), std::string::npos) << error;
    EXPECT_EQ(readFile(path_), "precious");

    ReplayRecorder forced;
    ASSERT_TRUE(openRecording(forced, path_, true, error)) << error;
    EXPECT_EQ(readFile(path_), "precious") << "replaced before the end";
    recordFrame(forced, 5, frame(0), 0);
    ASSERT_TRUE(finishRecording(forced, 5, error)) << error;
    EXPECT_EQ(readFile(path_), "kova-replay 1\nseed 5\n1 -\n");

    ReplayRecorder directory;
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
    for (int i = 0; i < 150; ++i) recordFrame(recorder, 1, frame(i < 140 ? BtnDown : 0), int64_t(i) * Frame);
    Replay partial;
    ASSERT_TRUE(parseReplay(readFile(recorder.tempPath), "temp", partial, error)) << error;
    EXPECT_GE(partial.totalFrames, 150u - 60u);
    EXPECT_LE(partial.totalFrames, 150u);
    ASSERT_TRUE(finishRecording(recorder, 1, error)) << error;
    Replay whole;
    ASSERT_TRUE(loadReplay(path_, whole, error)) << error;
    EXPECT_EQ(whole.totalFrames, 150u);
    EXPECT_EQ(readFile(path_), "kova-replay 1\nseed 1\n140 down\n10 -\n");
}

// The crash path keeps every frame recorded, the one in progress included.
TEST_F(RecorderTest, RescueKeepsTheGameSoFar) {
    ReplayRecorder recorder;
    std::string error;
    ASSERT_TRUE(openRecording(recorder, path_, false, error)) << error;
    for (int i = 0; i < 1234; ++i) recordFrame(recorder, 9, frame(i % 100 < 30 ? BtnRight : 0), int64_t(i) * Frame);
    rescueRecording(recorder);
    Replay replay;
    ASSERT_TRUE(loadReplay(path_, replay, error)) << error;
    EXPECT_EQ(replay.totalFrames, 1234u);
    EXPECT_EQ(filesInDir(), 1u);
}

// A write that fails (here at a file size limit, as on a full disk) stops the
// recording at its last whole state: whatever the limit, the file kept is a
// valid first part of the game, or nothing is kept, and the message counts it.
TEST_F(RecorderTest, FailedWriteKeepsAValidFirstPart) {
    std::vector<FrameInput> inputs;
    inputs.reserve(400);
    for (int i = 0; i < 400; ++i) inputs.push_back(frame(i % 37 < 11 ? BtnLeft : i % 5 == 0 ? BtnA : 0));
    const std::vector<std::string> played = expand(inputs);
    const auto record = [&](const std::string& path, std::string& error) {
        ReplayRecorder recorder;
        if (!openRecording(recorder, path, false, error)) return false;
        // A flush every 7 frames: provisional lines are rewritten many times.
        for (size_t i = 0; i < inputs.size(); ++i) recordFrame(recorder, 3, inputs[i], int64_t(i) * Frame * 9);
        return finishRecording(recorder, 3, error);
    };
    std::string error;
    ASSERT_TRUE(record(path_, error)) << error;
    const rlim_t needed = fs::file_size(path_);
    rlimit original{};
    getrlimit(RLIMIT_FSIZE, &original);
    struct sigaction ignore{}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    for (rlim_t size = 1; size < needed; size += 7) {
        SCOPED_TRACE("file size limit " + std::to_string(size));
        const std::string path = (dir_ / ("limit" + std::to_string(size) + ".kova")).string();
        rlimit limit{size, original.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool whole = record(path, error);
        setrlimit(RLIMIT_FSIZE, &original);
        ASSERT_FALSE(whole);
        std::smatch match;
        if (std::regex_search(error, match, std::regex("saved the first (\\d+) of 400 frames$"))) {
            Replay replay;
            ASSERT_TRUE(loadReplay(path, replay, error)) << error;
            EXPECT_EQ(replay.totalFrames, std::stoull(match[1]));
            const std::vector<std::string> kept = expand(replay);
            ASSERT_LE(kept.size(), played.size());
            EXPECT_TRUE(std::equal(kept.begin(), kept.end(), played.begin())) << "not a first part of the game";
            EXPECT_LE(fs::file_size(path), size);
        } else {
            EXPECT_NE(error.find("nothing saved"), std::string::npos) << error;
            EXPECT_FALSE(fs::exists(path));
        }
        EXPECT_EQ(error.find(".partial-"), std::string::npos);
    }
    sigaction(SIGXFSZ, &previous, nullptr);
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << "temporary file left";
}

}  // namespace
