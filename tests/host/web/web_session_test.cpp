// The browser page's game, run natively through the same calls the page makes:
// a watched replay ends in the stored dump, a played game's recording replays
// to the same state, and the recording text is the file recorder's.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "host/headless/runner.h"
#include "host/json_text.h"
#include "host/keys.h"
#include "host/recorder.h"
#include "host/records.h"
#include "host/web/web_exports.h"
#include "host/web/web_session.h"
#include "support/temp_dir.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string source(const std::string& path) { return std::string(KOVA_SOURCE_DIR) + "/" + path; }

// What kova --headless prints with --dump for a replay text.
std::string headlessDump(const std::string& text) {
    Replay replay;
    std::string error;
    EXPECT_TRUE(parseReplay(text, "replay", replay, error)) << error;
    HeadlessSettings settings;
    settings.seed = replay.seed;
    settings.dump = true;
    std::FILE* out = std::tmpfile();
    settings.out = out;
    auto game = std::make_unique<Game>();
    runReplay(replay, settings, *game);
    std::string dump(static_cast<size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    dump.resize(std::fread(dump.data(), 1, dump.size(), out));
    std::fclose(out);
    return dump;
}

// Runs a watched replay to its end; `anyPicture` as the page's speed=max asks.
LoopEnd watchToEnd(WebSession& session, bool anyPicture) {
    LoopEnd end = LoopEnd::Running;
    while (end == LoopEnd::Running) end = runWebFrame(session, anyPicture);
    return end;
}

struct WatchCase {
    const char* name;
    bool anyPicture;
    LoopEnd end;  // the demo tops out; the long game idles in its ending to the end of the file
};

class WatchedDemo : public ::testing::TestWithParam<WatchCase> {};

TEST_P(WatchedDemo, EndsInTheStoredDumpByteForByte) {
    const WatchCase c = GetParam();
    auto session = std::make_unique<WebSession>();
    std::string error;
    ASSERT_TRUE(startWebReplay(*session, readFile(source("demo/") + c.name + ".kova"), c.name, error)) << error;
    EXPECT_EQ(watchToEnd(*session, c.anyPicture), c.end);
    EXPECT_TRUE(webFinished(*session));
    EXPECT_EQ(webDump(*session), readFile(source("tests/host/expected/") + c.name + ".dump"));
}

INSTANTIATE_TEST_SUITE_P(Demos, WatchedDemo,
                         ::testing::Values(WatchCase{"demo", false, LoopEnd::GameOver},
                                           WatchCase{"demo", true, LoopEnd::GameOver},
                                           WatchCase{"long-999", true, LoopEnd::Driver}));

// Replays that end otherwise: by a quit in the file, by a top-out, and an
// empty one (one frame runs, as in the headless runner).
TEST(WatchedReplay, EndsAsTheHeadlessRunnerDoes) {
    const char* const texts[] = {
        "kova-replay 1\nseed 7\n200 -\n1 esc\n50 left\n",
        "kova-replay 1\nseed 3\n4000 -\n",
        "kova-replay 1\nseed 9\n",
        "kova-replay 1\nseed 5\n90 -\n1 f3\n30 right\n1 f4\n20 a\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        auto session = std::make_unique<WebSession>();
        std::string error;
        ASSERT_TRUE(startWebReplay(*session, text, "replay", error)) << error;
        watchToEnd(*session, true);
        EXPECT_EQ(webDump(*session), headlessDump(text));
    }
}

TEST(WatchedReplay, RefusesABadTextAndKeepsTheGame) {
    auto session = std::make_unique<WebSession>();
    startWebGame(*session, 11);
    runWebFrame(*session);
    std::string error;
    EXPECT_FALSE(startWebReplay(*session, "kova-replay 1\nseed 1\n3 jump\n", "bad.kova", error));
    EXPECT_NE(error.find("bad.kova:3"), std::string::npos) << error;
    EXPECT_FALSE(session->watching);
    EXPECT_EQ(session->game.loopCounter, 1u);
}

// Plays a game from the page's key array and key events: a script of
// (frames, keys held by virtual key, events before the first frame).
struct Step {
    int frames;
    std::vector<uint16_t> held;
    std::vector<uint16_t> events;
};

void play(WebSession& session, const std::vector<Step>& script) {
    for (const Step& step : script) {
        session.platform.releaseAllKeys();
        for (uint16_t key : step.held) session.platform.heldKeys()[key] = 1;
        for (uint16_t key : step.events) session.platform.queueKeyEvent(key);
        for (int i = 0; i < step.frames && runWebFrame(session) == LoopEnd::Running; ++i) {
        }
    }
}

TEST(PlayedGame, RecordingReplaysToTheSameState) {
    const std::vector<Step> script = {
        {120, {}, {}},
        {30, {Vk::Left}, {}},
        {2, {Vk::A, Vk::Left}, {Vk::F3}},
        {1, {}, {Vk::F3, Vk::F4}},
        {40, {Vk::Right, Vk::Down}, {}},
        {500, {Vk::S}, {}},
        {3000, {}, {}},
    };
    auto session = std::make_unique<WebSession>();
    startWebGame(*session, 424242);
    play(*session, script);
    EXPECT_EQ(session->end, LoopEnd::GameOver);
    const std::string recording = webSessionRecording(*session);
    EXPECT_EQ(webDump(*session), headlessDump(recording));
    EXPECT_EQ(session->recording.frames, session->game.loopCounter);
}

TEST(PlayedGame, EscapeQuitsAndTheDumpSaysSo) {
    auto session = std::make_unique<WebSession>();
    startWebGame(*session, 5);
    play(*session, {{100, {Vk::Left}, {}}, {10, {}, {Vk::Escape}}});
    EXPECT_EQ(session->end, LoopEnd::Quit);
    EXPECT_EQ(session->game.loopCounter, 101u);  // the Escape frame still runs
    const auto dump = nlohmann::json::parse(webDump(*session));
    EXPECT_EQ(dump["end"], "quit");
    EXPECT_EQ(dump["frames"], 101);
    EXPECT_EQ(webDump(*session), headlessDump(webSessionRecording(*session)));
}

TEST(PlayedGame, AGameStillGoingDumpsAsARunStoppedByFrames) {
    auto session = std::make_unique<WebSession>();
    startWebGame(*session, 77);
    play(*session, {{90, {Vk::Right}, {}}});
    EXPECT_FALSE(webFinished(*session));
    const auto dump = nlohmann::json::parse(webDump(*session));
    EXPECT_EQ(dump["end"], "frames");
    EXPECT_EQ(dump["frames"], 90);
    EXPECT_EQ(dump["startTick"], 77);
}

class RecordingText : public kovatest::TempDirTest {};

// The same frames through the file recorder and the page's recording give the same text.
TEST_F(RecordingText, IsTheFileRecordersText) {
    FrameInput frames[] = {{0, 0, {}}, {BtnLeft, 0, {}}, {BtnLeft, 0, {}}, {BtnLeft, 1, {Vk::F3}},
                           {BtnLeft, 0, {}}, {static_cast<ButtonBits>(BtnA | BtnDown), 2, {Vk::Escape, Vk::F4}},
                           {0, 0, {}}, {0, 0, {}}};
    const std::string path = (dir / "game.kova").string();
    ReplayRecorder recorder;
    std::string error;
    ASSERT_TRUE(openRecording(recorder, path, false, error)) << error;
    WebRecording recording;
    startWebRecording(recording, 99);
    for (const FrameInput& input : frames) {
        recordFrame(recorder, 99, input, 0);
        recordWebFrame(recording, input);
    }
    ASSERT_TRUE(finishRecording(recorder, 99, error)) << error;
    EXPECT_EQ(webRecordingText(recording), readFile(path));
    EXPECT_EQ(recording.runs.size(), 5u);
}

TEST(WebPlatformKeys, BoundKeysBecomeButtonsAndOnlyCommandKeysAreEvents) {
    KeyBindings bindings = defaultBindings();
    std::string error;
    ASSERT_TRUE(parseBindings("left = J\nright = L, Right\n", "kova.conf", bindings, error)) << error;
    WebPlatform platform(bindings);
    platform.open();
    platform.heldKeys()[keyCodeOf("J")] = 1;
    platform.heldKeys()[Vk::Left] = 1;  // no longer bound
    platform.heldKeys()[Vk::Right] = 1;
    platform.heldKeys()[Vk::S] = 1;
    for (uint16_t key : {Vk::Escape, Vk::Left, Vk::F3, Vk::Return, Vk::Escape})
        platform.queueKeyEvent(key);
    FrameSample sample = platform.sample(false);
    EXPECT_EQ(sample.input.keys, BtnLeft | BtnRight | BtnS);
    ASSERT_EQ(sample.input.eventCount, 3);
    EXPECT_EQ(sample.input.events[0], Vk::Escape);
    EXPECT_EQ(sample.input.events[1], Vk::F3);
    EXPECT_EQ(sample.input.events[2], Vk::Escape);
    EXPECT_FALSE(sample.quit);

    // Events are the frame's own; held keys stay until released.
    for (int i = 0; i < 12; ++i) platform.queueKeyEvent(Vk::F4);
    sample = platform.sample(false);
    EXPECT_EQ(sample.input.eventCount, MaxFrameEvents);
    EXPECT_EQ(sample.input.keys, BtnLeft | BtnRight | BtnS);
    platform.releaseAllKeys();
    sample = platform.sample(false);
    EXPECT_EQ(sample.input.keys, 0);
    EXPECT_EQ(sample.input.eventCount, 0);
}

// The page's calls: status, records lines and bindings.
TEST(WebExports, StatusRecordsAndBindings) {
    kova_start(1234);
    EXPECT_STREQ(kova_set_bindings("left = Q\n"), "");
    kova_keys()[keyCodeOf("Q")] = 1;
    for (int i = 0; i < 80; ++i) kova_frame(0);
    EXPECT_NE(std::string(kova_recording()).find("left"), std::string::npos);
    auto status = nlohmann::json::parse(kova_status());
    EXPECT_EQ(status["frame"], 80);
    EXPECT_EQ(status["end"], "running");
    EXPECT_EQ(status["seed"], 1234);
    EXPECT_EQ(status["time"].get<std::string>().size(), 8u);
    kova_key_event(Vk::Escape);
    EXPECT_EQ(kova_frame(0), 2);
    EXPECT_EQ(kova_finished(), 1);

    const std::string line = kova_game_record(1.7e12, "2023-11-14T221320.000Z-web.kova");
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    GameRecord game;
    ASSERT_EQ(parseRecordLine(std::string_view(line).substr(0, line.size() - 1), game), LineStatus::Ok);
    EXPECT_EQ(game.seed, 1234u);
    EXPECT_EQ(game.end, GameEnd::Quit);
    EXPECT_EQ(game.frames, 81u);
    EXPECT_NE(std::string(kova_best_line("", 1.7e12, "x.kova")).find("Personal best"), std::string::npos);
    const auto bests = nlohmann::json::parse(kova_best_games((line + "torn line").c_str(), 5));
    ASSERT_EQ(bests.size(), 1u);
    EXPECT_EQ(bests[0]["file"], "2023-11-14T221320.000Z-web.kova");
    EXPECT_EQ(bests[0], nlohmann::json::parse(jsonText(gameRecordJson(game)))) << "as kova --records --json shows it";

    EXPECT_NE(std::string(kova_set_bindings("jump = Q\n")).find("kova.conf:1"), std::string::npos);
    EXPECT_EQ(kova_watch("not a replay", "x.kova"), 0);
    EXPECT_NE(std::string(kova_error()).find("x.kova"), std::string::npos);
    EXPECT_STREQ(kova_set_bindings(""), "");
}

}  // namespace
