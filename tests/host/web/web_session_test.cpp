// The browser page's run, natively through the same calls the page makes: a
// watched replay ends in the stored dump at any speed and whatever the viewer
// does, a played game's recording replays to the same state, the recording
// text is the file recorder's, frame stepping waits for a key without
// blocking, and each tick shows the picture its frame made.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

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

// Ticks until the run ends; at most `limit` ticks.
RunEnd tickToEnd(WebSession& web, int limit = 1'000'000) {
    RunEnd end = RunEnd::Running;
    for (int i = 0; i < limit && end == RunEnd::Running; ++i) end = tickWebSession(web);
    return end;
}

// Watches `text` from the start at `speed`.
void watch(WebSession& web, const std::string& text, const char* speed) {
    std::string error;
    ASSERT_TRUE(startWebReplay(web, text, "replay", error)) << error;
    ASSERT_TRUE(setWebViewerSpeed(web, speed)) << speed;
}

struct WatchCase {
    const char* name;
    const char* speed;
    RunEnd end;  // the demo tops out; the long game idles in its ending to the end of the file
};

class WatchedDemo : public ::testing::TestWithParam<WatchCase> {};

TEST_P(WatchedDemo, EndsInTheStoredDumpByteForByte) {
    const WatchCase c = GetParam();
    auto web = std::make_unique<WebSession>();
    watch(*web, readFile(source("demo/") + c.name + ".kova"), c.speed);
    EXPECT_EQ(tickToEnd(*web), c.end);
    EXPECT_TRUE(webFinished(*web));
    EXPECT_EQ(webDump(*web), readFile(source("tests/host/expected/") + c.name + ".dump"));
}

INSTANTIATE_TEST_SUITE_P(Demos, WatchedDemo,
                         ::testing::Values(WatchCase{"demo", "1", RunEnd::GameOver},
                                           WatchCase{"demo", "16", RunEnd::GameOver},
                                           WatchCase{"demo", "max", RunEnd::GameOver},
                                           WatchCase{"long-999", "max", RunEnd::Script}));

// Replays that end otherwise: by a quit in the file, by a top-out, an empty one
// (one frame runs, as in the headless runner), one with frame stepping in it.
TEST(WatchedReplay, EndsAsTheHeadlessRunnerDoesAtAnySpeed) {
    const char* const texts[] = {
        "kova-replay 1\nseed 7\n200 -\n1 esc\n50 left\n",
        "kova-replay 1\nseed 3\n4000 -\n",
        "kova-replay 1\nseed 9\n",
        "kova-replay 1\nseed 5\n90 -\n1 f3\n30 right\n1 f4\n20 a\n",
    };
    for (const char* speed : {"1", "4", "max"}) {
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(speed) + "x: " + text);
            auto web = std::make_unique<WebSession>();
            watch(*web, text, speed);
            tickToEnd(*web);
            EXPECT_EQ(webDump(*web), headlessDump(text));
        }
    }
}

// The viewer's keys change when frames run, never which: the end is the same.
TEST(WatchedReplay, ViewerKeysNeverReachTheGame) {
    auto web = std::make_unique<WebSession>();
    watch(*web, readFile(source("demo/demo.kova")), "1");
    const struct {
        int tick;
        uint16_t key;
    } presses[] = {{10, Vk::Space}, {12, Vk::Period}, {12, Vk::Decimal}, {13, Vk::Period}, {15, Vk::Space},
                   {20, Vk::Plus}, {20, Vk::Add}, {30, Vk::Minus}, {31, Vk::Minus}, {32, Vk::Subtract},
                   {60, Vk::Left}, {60, Vk::Return}, {70, Vk::Plus}, {70, Vk::Plus}, {70, Vk::Plus}};
    uint32_t frameAtPause = 0;
    RunEnd end = RunEnd::Running;
    for (int tick = 0; end == RunEnd::Running; ++tick) {
        for (const auto& press : presses)
            if (press.tick == tick) web->platform.queueViewerKey(press.key);
        end = tickWebSession(*web);
        // Paused at tick 10; '.' twice in tick 12 is two steps, once more in 13 a third.
        const uint32_t frame = web->run->game->loopCounter;
        if (tick == 10) frameAtPause = frame;
        if (tick > 10 && tick < 15) {
            EXPECT_EQ(frame, frameAtPause + (tick < 12 ? 0 : tick == 12 ? 2 : 3)) << "tick " << tick;
        }
    }
    EXPECT_EQ(end, RunEnd::GameOver);
    EXPECT_STREQ(ViewerSpeeds[web->run->viewer.speed].name, "4");
    EXPECT_EQ(webDump(*web), readFile(source("tests/host/expected/demo.dump")));
}

TEST(WatchedReplay, EscapeOfTheViewerLeaves) {
    auto web = std::make_unique<WebSession>();
    watch(*web, readFile(source("demo/demo.kova")), "1");
    for (int i = 0; i < 50; ++i) tickWebSession(*web);
    web->platform.queueKeyEvent(Vk::Escape);  // a game key: not the viewer's
    EXPECT_EQ(tickWebSession(*web), RunEnd::Running);
    web->platform.queueViewerKey(Vk::Escape);
    EXPECT_EQ(tickWebSession(*web), RunEnd::Quit);
    EXPECT_EQ(web->run->game->loopCounter, 51u);
    EXPECT_EQ(nlohmann::json::parse(webDump(*web))["end"], "quit");
}

TEST(WatchedReplay, RefusesABadTextAndKeepsTheGame) {
    auto web = std::make_unique<WebSession>();
    startWebGame(*web, 11);
    tickWebSession(*web);
    std::string error;
    EXPECT_FALSE(startWebReplay(*web, "kova-replay 1\nseed 1\n3 jump\n", "bad.kova", error));
    EXPECT_NE(error.find("bad.kova:3"), std::string::npos) << error;
    EXPECT_FALSE(web->run->watching);
    EXPECT_EQ(web->run->game->loopCounter, 1u);
    EXPECT_FALSE(setWebViewerSpeed(*web, "3x"));
}

// Each tick presents the picture of the frame it ran, a frame before the game's
// own cellBuffer has it: the same cells its next step draws there.
TEST(Pictures, ThePresentOfATickIsTheFramesOwnPicture) {
    const struct {
        bool watching;
        const char* speed;
    } cases[] = {{false, "1"}, {true, "1"}, {true, "8"}, {true, "max"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        auto web = std::make_unique<WebSession>();
        if (c.watching) watch(*web, readFile(source("demo/demo.kova")), c.speed);
        else startWebGame(*web, 31);
        auto next = std::make_unique<Game>();
        int newer = 0;
        for (int tick = 0; tick < 600 && tickWebSession(*web) == RunEnd::Running; ++tick) {
            web->platform.heldKeys()[Vk::Left] = (tick / 40) % 2;
            web->platform.heldKeys()[Vk::S] = (tick / 25) % 2;
            const Game& game = *web->run->game;
            *next = game;
            const ButtonBits none[2] = {0, 0};
            stepGame(*next, none, Picture::Draw);
            ASSERT_EQ(std::memcmp(web->platform.presented(), next->cellBuffer, sizeof(CellBuffer)), 0)
                << "tick " << tick << ", frame " << game.loopCounter;
            if (std::memcmp(web->platform.presented(), game.cellBuffer, sizeof(CellBuffer)) != 0) ++newer;
        }
        EXPECT_GT(newer, 0) << "the picture shown is newer than the game's own";
    }
}

// Plays a game from the page's key array and key events: a script of
// (ticks, keys held by virtual key, key events before the first tick).
struct Step {
    int ticks;
    std::vector<uint16_t> held;
    std::vector<uint16_t> events;
};

void play(WebSession& web, const std::vector<Step>& script) {
    for (const Step& step : script) {
        web.platform.releaseAllKeys();
        for (uint16_t key : step.held) web.platform.heldKeys()[key] = 1;
        for (uint16_t key : step.events) web.platform.queueKeyEvent(key);
        for (int i = 0; i < step.ticks && tickWebSession(web) == RunEnd::Running; ++i) {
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
    auto web = std::make_unique<WebSession>();
    startWebGame(*web, 424242);
    play(*web, script);
    EXPECT_EQ(web->run->end, RunEnd::GameOver);
    const std::string recording = webSessionRecording(*web);
    EXPECT_EQ(webDump(*web), headlessDump(recording));
    EXPECT_EQ(web->recorder.recording.frames, web->run->game->loopCounter);
}

// F3 turns frame stepping on: a tick without a key event runs no frame and
// shows the same picture; any key's down or up runs one; F4 ends it.
TEST(PlayedGame, FrameSteppingWaitsForAKeyWithoutBlocking) {
    auto web = std::make_unique<WebSession>();
    startWebGame(*web, 61);
    play(*web, {{100, {}, {}}, {1, {}, {Vk::F3}}});
    ASSERT_TRUE(web->run->loop.stepMode);
    const uint32_t frame = web->run->game->loopCounter;
    EXPECT_EQ(frame, 101u);
    const std::vector<Cell> shown(web->platform.presented(), web->platform.presented() + ScreenCells);
    play(*web, {{20, {}, {}}});
    EXPECT_EQ(web->run->game->loopCounter, frame) << "no key event: no frame";
    EXPECT_EQ(std::memcmp(shown.data(), web->platform.presented(), sizeof(CellBuffer)), 0);
    play(*web, {{5, {Vk::Left}, {Vk::Left}}, {5, {}, {Vk::Left}}, {3, {}, {Vk::F3}}});
    EXPECT_EQ(web->run->game->loopCounter, frame + 3) << "one frame per key event";
    play(*web, {{1, {}, {Vk::F4}}, {10, {}, {}}});
    EXPECT_FALSE(web->run->loop.stepMode);
    EXPECT_EQ(web->run->game->loopCounter, frame + 14);
    play(*web, {{1, {}, {Vk::Escape}}});
    const std::string recording = webSessionRecording(*web);
    EXPECT_NE(recording.find("\n1 left\n1 -\n1 f3\n11 f4\n1 esc\n"), std::string::npos) << recording;
    EXPECT_EQ(webDump(*web), headlessDump(recording));
}

TEST(PlayedGame, EscapeQuitsAndTheDumpSaysSo) {
    auto web = std::make_unique<WebSession>();
    startWebGame(*web, 5);
    play(*web, {{100, {Vk::Left}, {}}, {10, {}, {Vk::Escape}}});
    EXPECT_EQ(web->run->end, RunEnd::Quit);
    EXPECT_EQ(web->run->game->loopCounter, 101u);  // the Escape frame still runs
    const auto dump = nlohmann::json::parse(webDump(*web));
    EXPECT_EQ(dump["end"], "quit");
    EXPECT_EQ(dump["frames"], 101);
    EXPECT_EQ(webDump(*web), headlessDump(webSessionRecording(*web)));
}

TEST(PlayedGame, AGameStillGoingDumpsAsARunStoppedByFrames) {
    auto web = std::make_unique<WebSession>();
    startWebGame(*web, 77);
    play(*web, {{90, {Vk::Right}, {}}});
    EXPECT_FALSE(webFinished(*web));
    const auto dump = nlohmann::json::parse(webDump(*web));
    EXPECT_EQ(dump["end"], "frames");
    EXPECT_EQ(dump["frames"], 90);
    EXPECT_EQ(dump["startTick"], 77);
}

// Play again is the session's next game: its own seed, recording and report.
TEST(PlayedGame, PlayAgainStartsTheNextGameWithItsOwnRecording) {
    auto web = std::make_unique<WebSession>();
    startWebGame(*web, 424242);
    play(*web, {{120, {}, {}}, {4000, {Vk::S}, {}}});
    ASSERT_EQ(web->run->end, RunEnd::GameOver);
    ASSERT_TRUE(web->platform.hasReport());
    const Session* run = web->run.get();
    startWebGame(*web, 99);
    EXPECT_EQ(web->run.get(), run) << "the same session goes on";
    EXPECT_FALSE(webFinished(*web));
    EXPECT_FALSE(web->platform.hasReport());
    EXPECT_EQ(webSessionRecording(*web), "kova-replay 1\nseed 99\n");
    play(*web, {{150, {Vk::Right}, {}}, {1, {}, {Vk::Escape}}});
    EXPECT_EQ(web->run->end, RunEnd::Quit);
    EXPECT_EQ(web->run->games.size(), 2u);
    const std::string recording = webSessionRecording(*web);
    EXPECT_EQ(recording.rfind("kova-replay 1\nseed 99\n", 0), 0u) << recording;
    EXPECT_EQ(web->recorder.recording.frames, 151u);
    EXPECT_EQ(webDump(*web), headlessDump(recording));
}

// Race your best: the ghost's half of the picture is the ghost's, the
// player's half and everything the game records are those of a game played
// alone; a plain game after a race has no ghost, a race after a game has one.
TEST(RacedGame, TheGhostIsDrawnAndChangesNothingOfTheGame) {
    const std::string demo = readFile(source("demo/demo.kova"));
    const std::vector<Step> script = {{200, {Vk::Left}, {}}, {300, {Vk::S}, {}}, {1, {}, {Vk::Escape}}};
    auto alone = std::make_unique<WebSession>();
    startWebGame(*alone, 5150);
    play(*alone, {{200, {Vk::Left}, {}}, {300, {Vk::S}, {}}});
    auto raced = std::make_unique<WebSession>();
    std::string error;
    ASSERT_TRUE(startWebRace(*raced, 5150, demo, "best", error)) << error;
    play(*raced, {{200, {Vk::Left}, {}}, {300, {Vk::S}, {}}});
    const Cell* a = alone->platform.presented();
    const Cell* r = raced->platform.presented();
    int sameLeft = 0, sameRight = 0;
    for (int row = 0; row < ScreenRows; ++row)
        for (int col = 0; col < ScreenCols; ++col) {
            const bool same = std::memcmp(&a[row * ScreenCols + col], &r[row * ScreenCols + col], sizeof(Cell)) == 0;
            (col < ScreenCols / 2 ? sameLeft : sameRight) += same;
        }
    EXPECT_EQ(sameLeft, ScreenRows * ScreenCols / 2) << "the player's half is the game's own";
    EXPECT_LT(sameRight, ScreenRows * ScreenCols / 2) << "the ghost's well is in the second one";
    EXPECT_STREQ(raced->platform.summary().ghost, "best");
    EXPECT_GT(raced->platform.summary().ghostLevel, 0);
    play(*alone, {script.back()});
    play(*raced, {script.back()});
    EXPECT_EQ(webSessionRecording(*raced), webSessionRecording(*alone));
    EXPECT_EQ(webDump(*raced), webDump(*alone));
    EXPECT_EQ(formatRecordLine(webGameRecord(*raced, 1, "f.kova")), formatRecordLine(webGameRecord(*alone, 1, "f.kova")));

    startWebGame(*raced, 7);  // play again, no race: the ghost is gone
    play(*raced, {{10, {}, {}}});
    EXPECT_EQ(raced->run->ghost, nullptr);
    EXPECT_STREQ(raced->platform.summary().ghost, "");
    ASSERT_TRUE(startWebRace(*raced, 8, demo, "best", error)) << error;  // a race as the next game
    play(*raced, {{10, {}, {}}});
    EXPECT_STREQ(raced->platform.summary().ghost, "best");
    EXPECT_FALSE(startWebRace(*raced, 9, "not a replay", "best", error));
    EXPECT_EQ(raced->run->game->startTick, 8u) << "a refused race leaves the game going";
}

// The page's records: the chart's games (newest first, none left before a
// piece locked) and the finished game's section times.
TEST(WebExports, LastGamesAndTheGameOfTheBox) {
    auto line = [](int64_t startMs, uint16_t level, const char* file) {
        GameRecord g;
        g.startMs = startMs;
        g.level = level;
        g.file = file;
        return formatRecordLine(g) + "\n";
    };
    const std::string index = line(1000, 30, "old.kova") + line(2000, 0, "left.kova") + line(3000, 50, "new.kova");
    const auto last = nlohmann::json::parse(kova_last_games(index.c_str(), 50));
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0]["file"], "new.kova");
    EXPECT_EQ(last[1]["file"], "old.kova");
    EXPECT_EQ(nlohmann::json::parse(kova_last_games(index.c_str(), 1)).size(), 1u);

    kova_start(424242);
    for (int i = 0; i < 120; ++i) kova_tick();
    kova_keys()[Vk::S] = 1;
    while (kova_tick() == 0) {
    }
    kova_keys()[Vk::S] = 0;
    const auto game = nlohmann::json::parse(kova_game_json(1.7e12, "g.kova"));
    GameRecord record;
    const std::string recordLine = kova_game_record(1.7e12, "g.kova");
    ASSERT_EQ(parseRecordLine(std::string_view(recordLine).substr(0, recordLine.size() - 1), record), LineStatus::Ok);
    EXPECT_EQ(game, nlohmann::json::parse(jsonText(gameRecordJson(record))));
    EXPECT_TRUE(game["sections"].is_array());
}

// The key-up of the Escape that left a game can come after the frame that
// quit; the next game starts as a new start would, with no key event waiting.
TEST(PlayedGame, AKeyEventLeftOverFromTheLastGameNeverReachesTheNext) {
    auto web = std::make_unique<WebSession>();
    startWebGame(*web, 5);
    for (int i = 0; i < 30; ++i) tickWebSession(*web);
    web->platform.queueKeyEvent(Vk::Escape);  // the key going down
    ASSERT_EQ(tickWebSession(*web), RunEnd::Quit);
    web->platform.queueKeyEvent(Vk::Escape);  // and up, a frame later
    startWebGame(*web, 6);
    for (int i = 0; i < 30; ++i) ASSERT_EQ(tickWebSession(*web), RunEnd::Running) << "tick " << i;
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
    EXPECT_FALSE(sample.noFrame);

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

TEST(WebPlatformKeys, AWaitingSampleWithoutAKeyEventRunsNoFrame) {
    const KeyBindings bindings = defaultBindings();
    WebPlatform platform(bindings);
    platform.open();
    platform.heldKeys()[Vk::Left] = 1;
    EXPECT_TRUE(platform.sample(true).noFrame) << "a held key is no event";
    platform.queueKeyEvent(Vk::Down);  // not a command key, but an event all the same
    FrameSample sample = platform.sample(true);
    EXPECT_FALSE(sample.noFrame);
    EXPECT_EQ(sample.input.keys, BtnLeft);
    EXPECT_EQ(sample.input.eventCount, 0);
    EXPECT_TRUE(platform.sample(true).noFrame) << "the event was used";
    platform.queueKeyEvent(Vk::F4);
    sample = platform.sample(true);
    ASSERT_EQ(sample.input.eventCount, 1);
    EXPECT_EQ(sample.input.events[0], Vk::F4);
}

TEST(WebPlatformKeys, PadButtonsJoinTheKeysUnboundAndAChangeEndsTheStepWait) {
    KeyBindings bindings = defaultBindings();
    std::string error;
    ASSERT_TRUE(parseBindings("left = J\n", "kova.conf", bindings, error)) << error;
    WebPlatform platform(bindings);
    platform.open();
    platform.heldKeys()[Vk::S] = 1;
    platform.setPadButtons(BtnLeft | BtnA);  // touch and pads hold buttons, whatever keys are bound
    FrameSample sample = platform.sample(true);
    EXPECT_FALSE(sample.noFrame) << "the pad's change is an event for frame stepping";
    EXPECT_EQ(sample.input.keys, BtnLeft | BtnA | BtnS);
    EXPECT_EQ(sample.input.eventCount, 0) << "pad buttons are never key events";
    platform.setPadButtons(BtnLeft | BtnA);
    EXPECT_TRUE(platform.sample(true).noFrame) << "the same buttons again are no change";
    platform.setPadButtons(0);
    sample = platform.sample(true);
    EXPECT_FALSE(sample.noFrame);
    EXPECT_EQ(sample.input.keys, BtnS);
}

TEST(WebPlatformKeys, ViewerKeysQueueApartFromTheGamesInput) {
    const KeyBindings bindings = defaultBindings();
    WebPlatform platform(bindings);
    platform.open();
    for (uint16_t key : {Vk::Space, Vk::Left, Vk::Period, Vk::Return, Vk::Plus, Vk::Escape})
        platform.queueViewerKey(key);
    uint16_t keys[16];
    ASSERT_EQ(platform.takeViewerKeys(keys, 2), 2);
    EXPECT_EQ(keys[0], Vk::Space);
    EXPECT_EQ(keys[1], Vk::Period);
    ASSERT_EQ(platform.takeViewerKeys(keys, 16), 2) << "the rest waits for the next tick";
    EXPECT_EQ(keys[0], Vk::Plus);
    EXPECT_EQ(keys[1], Vk::Escape);
    EXPECT_EQ(platform.takeViewerKeys(keys, 16), 0);
    EXPECT_EQ(platform.sample(false).input.eventCount, 0) << "never game input";
}

// The page's calls: ticks, status, the viewer, records lines and bindings.
// P on the page: no frame runs while paused, the recording holds none for it
// and the game's record is marked "paused".
TEST(WebExports, PauseRunsNoFrameAndMarksTheGame) {
    kova_start(77);
    for (int i = 0; i < 10; ++i) kova_tick();
    kova_pause();
    for (int i = 0; i < 30; ++i) EXPECT_EQ(kova_tick(), 0);
    auto status = nlohmann::json::parse(kova_status());
    EXPECT_EQ(status["frame"], 10);
    EXPECT_EQ(status["gamePaused"], 1);
    kova_pause();
    kova_tick();
    status = nlohmann::json::parse(kova_status());
    EXPECT_EQ(status["frame"], 11);
    EXPECT_EQ(status["gamePaused"], 0);
    Replay replay;
    std::string error;
    ASSERT_TRUE(parseReplay(kova_recording(), "page", replay, error)) << error;
    EXPECT_EQ(replay.totalFrames, 11u);
    GameRecord game;
    const std::string line = kova_game_record(1.7e12, "x.kova");
    ASSERT_EQ(parseRecordLine(std::string_view(line).substr(0, line.size() - 1), game), LineStatus::Ok);
    EXPECT_EQ(game.marks, MarkPaused);
    kova_start(78);
    EXPECT_EQ(nlohmann::json::parse(kova_status())["gamePaused"], 0) << "a new game starts unpaused";
}

TEST(WebExports, StatusRecordsAndBindings) {
    kova_start(1234);
    EXPECT_STREQ(kova_set_bindings("left = Q\n"), "");
    kova_keys()[keyCodeOf("Q")] = 1;
    for (int i = 0; i < 80; ++i) EXPECT_EQ(kova_tick(), 0);
    EXPECT_NE(std::string(kova_recording()).find("left"), std::string::npos);
    auto status = nlohmann::json::parse(kova_status());
    EXPECT_EQ(status["frame"], 80);
    EXPECT_EQ(status["end"], "running");
    EXPECT_EQ(status["seed"], 1234);
    EXPECT_EQ(status["time"].get<std::string>().size(), 8u);
    EXPECT_EQ(status["watching"], 0);
    EXPECT_EQ(status["status"], "");
    kova_key_event(Vk::Escape);
    EXPECT_EQ(kova_tick(), static_cast<int>(RunEnd::Quit));
    EXPECT_EQ(kova_finished(), 1);
    EXPECT_EQ(kova_tick(), static_cast<int>(RunEnd::Quit)) << "a finished run stays so";

    const std::string line = kova_game_record(1.7e12, "2023-11-14T221320.000Z-web.kova");
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    GameRecord game;
    ASSERT_EQ(parseRecordLine(std::string_view(line).substr(0, line.size() - 1), game), LineStatus::Ok);
    EXPECT_EQ(game.seed, 1234u);
    EXPECT_EQ(game.end, RunEnd::Quit);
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

TEST(WebExports, TheViewerIsDrivenByKeysAndShownInTheStatus) {
    const std::string demo = readFile(source("demo/demo.kova"));
    ASSERT_EQ(kova_watch(demo.c_str(), "demo.kova"), 1);
    EXPECT_EQ(kova_viewer_speed("fast"), 0);
    EXPECT_EQ(kova_viewer_speed("max"), 1);
    EXPECT_EQ(kova_tick(), 0);
    auto status = nlohmann::json::parse(kova_status());
    EXPECT_EQ(status["frame"], 1024);
    EXPECT_EQ(status["speed"], "max");
    EXPECT_EQ(status["paused"], 0);
    EXPECT_EQ(status["watching"], 1);
    EXPECT_EQ(status["totalFrames"], 4113);
    EXPECT_EQ(status["status"], "frame 1024 / 4113  max");
    kova_viewer_key(Vk::Space);
    kova_viewer_key(Vk::Minus);
    kova_tick();
    status = nlohmann::json::parse(kova_status());
    EXPECT_EQ(status["frame"], 1024);
    EXPECT_EQ(status["paused"], 1);
    EXPECT_EQ(status["status"], "frame 1024 / 4113  16x  paused");
    EXPECT_EQ(status["keys"].get<std::string>().rfind("Keys  ", 0), 0u) << "the keys held in the frame shown";
    EXPECT_EQ(status["ghost"], "");
    kova_viewer_key(Vk::Period);
    kova_tick();
    EXPECT_EQ(nlohmann::json::parse(kova_status())["frame"], 1025);
    kova_viewer_key(Vk::Escape);
    EXPECT_EQ(kova_tick(), static_cast<int>(RunEnd::Quit));
    EXPECT_EQ(kova_finished(), 1);
    EXPECT_EQ(std::string(kova_recording()).rfind("kova-replay 1\nseed ", 0), 0u);
}

}  // namespace
