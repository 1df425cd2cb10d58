#include "host/recorder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/state/player.h"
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

namespace {

std::string partialIn(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".partial-") != std::string::npos) return entry.path().string();
    return {};
}

// A recording of one frame of `keys`, opened and then finished after `meanwhile` ran.
struct Finished {
    bool ok;
    std::string error;
};
Finished recordOneFrame(const std::string& path, bool force, uint8_t keys, const std::function<void()>& meanwhile) {
    ReplayRecorder recorder;
    Finished result{false, {}};
    if (!openRecording(recorder, path, force, result.error)) return result;
    recordFrame(recorder, 7, frame(keys), 0);
    meanwhile();
    result.ok = finishRecording(recorder, 7, result.error);
    return result;
}

}  // namespace

// The target is checked at the start and again, in the same step as the
// rename, at the end: whatever appeared there during the game (another game
// recording to the same path, a file another program wrote) is left as it is,
// and the recording takes a free name beside it; the message says where.
TEST_F(RecorderTest, NeverReplacesAFileThatAppearedDuringTheGame) {
    const std::string mine = "kova-replay 1\nseed 7\n1 left\n";
    struct Case {
        const char* what;
        std::function<void(const std::string&)> appear;  // given the target path
        std::vector<std::string> taken;                  // free names already used
        std::string savedAs;
    } cases[] = {
        {"another game finished first",
         [](const std::string& path) { ASSERT_TRUE(recordOneFrame(path, false, BtnRight, [] {}).ok); },
         {},
         "game-2.kova"},
        {"another program wrote it", [](const std::string& path) { std::ofstream(path) << "precious"; }, {},
         "game-2.kova"},
        {"it became a directory", [](const std::string& path) { fs::create_directory(path); }, {}, "game-2.kova"},
        {"the first free names are taken", [](const std::string& path) { std::ofstream(path) << "precious"; },
         {"game-2.kova", "game-3.kova"}, "game-4.kova"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        for (const std::string& name : c.taken) std::ofstream(dir_ / name) << "taken";
        std::string before;
        const Finished finished = recordOneFrame(path_, false, BtnLeft, [&] {
            c.appear(path_);
            if (fs::is_regular_file(path_)) before = readFile(path_);
        });
        EXPECT_FALSE(finished.ok) << "the recording is not where it was asked for";
        EXPECT_NE(finished.error.find("game.kova: appeared during the game"), std::string::npos) << finished.error;
        EXPECT_NE(finished.error.find((dir_ / c.savedAs).string()), std::string::npos) << finished.error;
        EXPECT_EQ(readFile(dir_ / c.savedAs), mine);
        if (fs::is_regular_file(path_)) {
            EXPECT_EQ(readFile(path_), before) << "replaced";
        }
        for (const std::string& name : c.taken) EXPECT_EQ(readFile(dir_ / name), "taken");
        EXPECT_EQ(partialIn(dir_), "");
    }
    // Forced, a file there at the end is replaced, whoever wrote it.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    const Finished forced = recordOneFrame(path_, true, BtnLeft, [&] { std::ofstream(path_) << "precious"; });
    EXPECT_TRUE(forced.ok) << forced.error;
    EXPECT_EQ(readFile(path_), mine);
}

// When no rename can be done, the finished recording stays in its temporary
// file, and the message names it. Here every free name is taken.
TEST_F(RecorderTest, KeepsTheTemporaryFileWhenItCannotBePutInPlace) {
    for (int n = 2; n <= 100; ++n) std::ofstream(dir_ / ("game-" + std::to_string(n) + ".kova")) << "taken";
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "forced" : "not forced");
        fs::remove_all(path_);
        std::string temp;
        const Finished finished = recordOneFrame(path_, force, BtnLeft, [&] {
            fs::create_directory(path_);  // not even --force replaces a directory
            temp = partialIn(dir_);
        });
        ASSERT_FALSE(temp.empty());
        EXPECT_FALSE(finished.ok);
        EXPECT_NE(finished.error.find("is kept as " + temp), std::string::npos) << finished.error;
        EXPECT_EQ(readFile(temp), "kova-replay 1\nseed 7\n1 left\n");
        EXPECT_TRUE(fs::is_directory(path_));
        fs::remove(temp);
    }
}

// --force replaces a file or a symbolic link (not what it points to), never a
// device, a pipe or a socket: those are refused before anything is written.
TEST_F(RecorderTest, ForceReplacesOnlyFilesAndLinks) {
    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/null"), fifo}) {
        SCOPED_TRACE(path);
        for (bool force : {false, true}) {
            ReplayRecorder recorder;
            std::string error;
            EXPECT_FALSE(openRecording(recorder, path, force, error));
            EXPECT_EQ(error, path + ": is not a regular file (a device, pipe or socket); it is never replaced, "
                                    "even with --force");
        }
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    const fs::path target = dir_ / "target.kova", link = dir_ / "link.kova";
    std::ofstream(target) << "pointed at";
    fs::create_symlink(target, link);
    const Finished finished = recordOneFrame(link.string(), true, BtnLeft, [] {});
    ASSERT_TRUE(finished.ok) << finished.error;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
    EXPECT_EQ(readFile(target), "pointed at");
}

// The crash path never replaces a file that appeared either: the temporary
// file stays beside it.
TEST_F(RecorderTest, RescueLeavesAFileThatAppeared) {
    ReplayRecorder recorder;
    std::string error;
    ASSERT_TRUE(openRecording(recorder, path_, false, error)) << error;
    recordFrame(recorder, 7, frame(BtnLeft), 0);
    std::ofstream(path_) << "precious";
    rescueRecording(recorder);
    EXPECT_EQ(readFile(path_), "precious");
    const std::string temp = partialIn(dir_);
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(readFile(temp), "kova-replay 1\nseed 7\n1 left\n");
}
