// The session: one tick at a time, the game played from the platform's keys
// or watched from a replay, each picture presented by the tick that made it.
#include "host/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/data/timing.h"
#include "host/headless/runner.h"
#include "host/headless/state_json.h"
#include "host/keys.h"
#include "support/fake_platform.h"

using kovatest::FakePlatform;
using kovatest::frameInput;

namespace {

// Prepends the replay header so that test bodies hold only the lines after it. A failed parse
// fails the test with the parser's error, and the Replay is still returned.
Replay replayOf(const std::string& body) {
    Replay replay;
    std::string error;
    EXPECT_TRUE(parseReplay("kova-replay 1\n" + body, "test", replay, error)) << error;
    return replay;
}

// Sees every frame: the input the game consumed, and optionally changes the game (a full well).
struct Frames : FrameWatcher {
    // Every input the game consumed, in frame order; its size is how tests count the frames run.
    std::vector<FrameInput> inputs;
    // When set, every cell of player 0's well gets colour 0x18 after each frame; the tests that
    // expect GameOver rely on this to end the game.
    Game* fillWell = nullptr;
    // The throw comes after the input is recorded, so the frame that fails is still counted.
    bool throws = false;
    void frameDone(const Game&, const FrameInput& input) override {
        inputs.push_back(input);
        if (throws) throw std::runtime_error("boom");
        if (fillWell != nullptr)
            for (FieldCell& cell : fillWell->players[0].cells) cell.colour = 0x18;
    }
};

// A live platform with a keyboard for the viewer: keys handed over tick by tick.
struct ViewerLive : FakePlatform, ViewerHost {
    // One batch of viewer keys per tick; once the queue is empty, every later tick gets none.
    std::deque<std::vector<uint16_t>> keysPerTick;
    int ticks = 0;
    int takeViewerKeys(uint16_t* keys, int max) override {
        // Calls are counted even after the queue is empty, so tests can check how many ticks asked
        // for viewer keys.
        ++ticks;
        if (keysPerTick.empty()) return 0;
        const std::vector<uint16_t> now = keysPerTick.front();
        keysPerTick.pop_front();
        int n = 0;
        // Keys beyond max are dropped, not kept for the next tick.
        for (uint16_t key : now)
            if (n < max) keys[n++] = key;
        return n;
    }
};

struct SessionTest : ::testing::Test {
    FakePlatform platform;
    // Kept behind a pointer so a test can swap in a fresh session between its cases.
    std::unique_ptr<Session> session = std::make_unique<Session>();
    Frames frames;

    SessionTest() { session->watcher = &frames; }

    // Starts the session and runs ticks until the run ends or `ticks` have run.
    RunEnd run(Platform& on, int ticks = 100000) {
        // A failed start returns the end the session recorded, with no tick run.
        if (!startSession(*session, on)) return session->end;
        RunEnd end = RunEnd::Running;
        // Stops at the first tick that returns anything but Running; if the tick limit comes
        // first, Running is returned.
        for (int i = 0; i < ticks && end == RunEnd::Running; ++i) end = stepSession(*session, on);
        return end;
    }
    RunEnd run(int ticks = 100000) { return run(platform, ticks); }

    // Watching sets the replay in the keyboard's place, turns off the play-again offer and
    // attaches the viewer keyboard, if any, before startSession is called.
    void watch(const std::string& body, ViewerHost* viewer = nullptr) {
        session->replay = replayOf(body);
        session->watching = true;
        session->offerPlayAgain = false;
        session->viewerKeys = viewer;
    }
};

TEST_F(SessionTest, ATickSamplesStepsThenPresentsWhatItsStepMade) {
    platform.input = frameInput(BtnLeft | BtnA, {Vk::F3});
    ASSERT_TRUE(startSession(*session, platform));
    // Drops the calls made by the start, so only this tick's calls are compared.
    platform.calls.clear();
    stepSession(*session, platform);
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"sample", "present"}));
    EXPECT_EQ(session->game->loopCounter, 1u);
    EXPECT_EQ(session->game->players[0].pressedButtons, BtnLeft | BtnA);
    // F3 among the first frame's events turns on step mode, which makes later samples wait for a
    // key event.
    EXPECT_TRUE(session->loop.stepMode);
    for (int tick = 0; tick < 150; ++tick) {
        platform.input = frameInput(tick % 7 < 3 ? BtnLeft : BtnRight | BtnS);
        stepSession(*session, platform);
        const std::vector<Cell> shown = platform.lastPicture;
        // The picture shown at the end of a frame is the one the game's next
        // step draws: on screen a frame sooner, the same sequence.
        Game next = *session->game;
        // The copy is stepped with neither player holding a button. The shown picture must equal
        // the copy's cell buffer byte for byte, and the session's own game is left as it was.
        const ButtonBits none[2] = {0, 0};
        stepGame(next, none);
        ASSERT_EQ(std::memcmp(shown.data(), next.cellBuffer, sizeof next.cellBuffer), 0) << "tick " << tick;
    }
    // After the clear, index 2 is the loop's first sample, the first one taken with step mode on.
    EXPECT_EQ(platform.calls[2], "sample waiting") << "stepping waits for a key event";
    EXPECT_EQ(session->game->players[1].heldButtons, 0) << "player 1 has no keys";
}

// Escape still lets the frame it was read in run. The run then ends as Quit with exit 0, no
// report, the platform closed, and one game recorded.
TEST_F(SessionTest, EscapeEndsTheRunAfterItsFrameWithoutAReport) {
    platform.tick = 42;
    platform.script = {frameInput(0), frameInput(0), frameInput(0, {Vk::Escape})};
    std::string error;
    EXPECT_EQ(runSession(*session, platform, error), 0);
    EXPECT_EQ(session->end, RunEnd::Quit);
    EXPECT_EQ(frames.inputs.size(), 3u) << "the frame of the Escape still completes";
    // The game's startTick comes from the platform clock at start, 42 here.
    EXPECT_EQ(session->game->startTick, 42u);
    EXPECT_EQ(platform.reports, 0);
    EXPECT_EQ(platform.calls.back(), "close") << "the platform is given back";
    ASSERT_EQ(session->games.size(), 1u);
    EXPECT_EQ(session->games[0].end, RunEnd::Quit);
}

// P and F1 or ? (the host's keys): tick by tick, whether a frame ran and what
// the present was told. A key that closes the help does nothing else.
TEST_F(SessionTest, PauseAndHelpRunNoFrameAndAPausedGameIsMarked) {
    // Per tick: the host keys pressed, whether a frame ran, and the paused and help flags the
    // present received.
    struct Tick {
        uint8_t hostKeys;
        bool frame, paused, help;
    } ticks[] = {
        {0, true, false, false},
        {HostPauseKey, false, true, false},
        {0, false, true, false},
        {HostOtherKey, false, true, false},  // other keys do not resume
        {HostPauseKey, true, false, false},  // resumed: this tick's frame runs
        {HostHelpKey, false, false, true},
        {0, false, false, true},
        {HostPauseKey, false, false, false},  // closes the help only
        {0, true, false, false},
        {HostHelpKey, false, false, true},
        {HostOtherKey, false, false, false},
        {HostOtherKey, true, false, false},
    };
    ASSERT_TRUE(startSession(*session, platform));
    // marks starts at 0 and keeps MarkPaused once any pause happened, even after the game resumes.
    EXPECT_EQ(session->kept.marks, 0);
    size_t ran = 0;
    int index = 0;
    for (const Tick& t : ticks) {
        platform.hostKeys = {t.hostKeys};
        stepSession(*session, platform);
        // Inputs gained since the previous tick tell whether this tick ran a frame.
        EXPECT_EQ(frames.inputs.size() - ran, t.frame ? 1u : 0u) << "tick " << index;
        EXPECT_EQ(platform.lastSummary.paused, t.paused) << "tick " << index;
        EXPECT_EQ(platform.lastSummary.help, t.help) << "tick " << index;
        ran = frames.inputs.size();
        ++index;
    }
    EXPECT_EQ(session->kept.marks, MarkPaused);
    // Escape while paused quits, as ever, in the frame it is read.
    platform.hostKeys = {HostPauseKey};
    stepSession(*session, platform);
    platform.input = frameInput(0, {Vk::Escape});
    EXPECT_EQ(stepSession(*session, platform), RunEnd::Quit);
    EXPECT_EQ(frames.inputs.size(), ran + 1);
    // A new game starts unpaused and unmarked.
    startNextGame(*session, platform);
    EXPECT_FALSE(session->paused);
    EXPECT_EQ(session->kept.marks, 0);
}

TEST_F(SessionTest, ARequestToEndEndsTheRunAfterItsFrame) {
    // A quit request at start still lets the first frame run, then ends as Quit with
    // loop.endRequested set.
    platform.quit = true;
    EXPECT_EQ(run(), RunEnd::Quit);
    EXPECT_EQ(frames.inputs.size(), 1u);
    EXPECT_TRUE(session->loop.endRequested);
}

TEST_F(SessionTest, LeavingBeforeTheStartRunsNoFrame) {
    // When the platform does not open, runSession still returns 0 with Quit. No frame runs, and
    // only open and close are called.
    platform.opens = false;
    std::string error;
    EXPECT_EQ(runSession(*session, platform, error), 0);
    EXPECT_EQ(session->end, RunEnd::Quit);
    EXPECT_TRUE(frames.inputs.empty());
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"open", "close"}));
}

TEST_F(SessionTest, TheFirstGameStartsFromTheSeedAndTheNextFromTheClock) {
    // The first game starts from seed 7, and the second takes its startTick from the clock (900).
    // afterReports answers the two reports, first play again and then leave. fillWell keeps
    // pointing at the session's game, so the second game tops out too.
    session->seed = 7;
    platform.tick = 900;
    frames.fillWell = session->game;
    platform.afterReports = {kovatest::PlayAgain, kovatest::Leave};
    EXPECT_EQ(run(), RunEnd::GameOver);
    ASSERT_EQ(session->games.size(), 2u);
    EXPECT_EQ(platform.reports, 2);
    EXPECT_EQ(session->game->startTick, 900u);
    EXPECT_EQ(std::count(platform.calls.begin(), platform.calls.end(), "open"), 1) << "one screen for both games";
}

TEST_F(SessionTest, GameOverPresentsTheLastPictureThenTheReport) {
    frames.fillWell = session->game;
    std::string error;
    EXPECT_EQ(runSession(*session, platform, error), 0);
    EXPECT_EQ(session->end, RunEnd::GameOver);
    // The last three calls must be the final picture, the report titled "KOVA Game Over", and
    // close, in that order.
    ASSERT_GE(platform.calls.size(), 3u);
    EXPECT_EQ(platform.calls[platform.calls.size() - 3], "present");
    EXPECT_EQ(platform.calls[platform.calls.size() - 2], "report KOVA Game Over");
    EXPECT_EQ(platform.calls.back(), "close");
    EXPECT_NE(platform.reportText.find(u"Grade:"), std::u16string::npos);
}

TEST_F(SessionTest, WatchingNeverOffersAnotherGame) {
    // Even with PlayAgain queued for the report, a watched run records one game and ends.
    watch("100000 -\n");
    frames.fillWell = session->game;
    platform.afterReports = {kovatest::PlayAgain};
    EXPECT_EQ(run(), RunEnd::GameOver);
    EXPECT_EQ(session->games.size(), 1u);
}

TEST_F(SessionTest, AnExceptionClosesThePlatformAndSaysWhy) {
    // A throw from the watcher makes runSession return 1 with the exception's message in error,
    // and close is still the last call.
    frames.throws = true;
    std::string error;
    EXPECT_EQ(runSession(*session, platform, error), 1);
    EXPECT_EQ(error, "boom");
    EXPECT_EQ(platform.calls.back(), "close");
}

TEST_F(SessionTest, AWatchedReplayTakesTheKeyboardsPlace) {
    platform.input = frameInput(BtnRight | BtnDown, {Vk::F4});  // the live keyboard's own keys are ignored
    // Two frames hold Left+A, with F3 as an event only in the first, then one frame holds nothing.
    // At the file's end the run stops as Script after 3 frames.
    watch("2 left+a+f3\n1 -\n");
    EXPECT_EQ(run(), RunEnd::Script);
    ASSERT_EQ(frames.inputs.size(), 3u);
    EXPECT_EQ(frames.inputs[0].keys, BtnLeft | BtnA);
    ASSERT_EQ(frames.inputs[0].eventCount, 1);
    EXPECT_EQ(frames.inputs[0].events[0], Vk::F3);
    EXPECT_EQ(frames.inputs[1].eventCount, 0) << "the events belong to the run's first frame";
    EXPECT_EQ(frames.inputs[2].keys, 0);
    EXPECT_EQ(std::count(platform.calls.begin(), platform.calls.end(), "sample waiting"), 0)
        << "a replay never waits for the keyboard, stepping or not";
}

TEST_F(SessionTest, AWatchedRunEndsAtTheEndOfTheFileOrAfterFrames) {
    // With no limit the run stops at the file's 3 frames as Script. A limit of 5 runs past the
    // file's end to 5 frames, and a limit of 2 stops early; both end as Frames.
    for (auto [limit, frameCount, end] : {std::tuple<std::optional<uint64_t>, uint32_t, RunEnd>{std::nullopt, 3u, RunEnd::Script},
                                        {5u, 5u, RunEnd::Frames},
                                        {2u, 2u, RunEnd::Frames}}) {
        // A fresh session per case, because watch and the frame limit are set on the session.
        session = std::make_unique<Session>();
        watch("3 -\n");
        session->frames = limit;
        EXPECT_EQ(run(), end);
        EXPECT_EQ(session->game->loopCounter, frameCount);
    }
}

TEST_F(SessionTest, AnEscapeTypedOrARequestToEndLeavesAWatchedRun) {
    for (bool byEscape : {true, false}) {
        // Fresh platform and session, because the previous case used up the script.
        platform = FakePlatform{};
        session = std::make_unique<Session>();
        watch("100 left+f3\n");
        // With no viewer keyboard, the live Escape in the third sample leaves before that tick's
        // frame runs, so 2 frames ran. A quit request ends the run before any frame.
        platform.script = {frameInput(0), frameInput(BtnUp)};
        if (byEscape) platform.script.push_back(frameInput(0, {Vk::Escape}));
        else platform.quit = true;
        EXPECT_EQ(run(), RunEnd::Quit);
        EXPECT_EQ(session->game->loopCounter, byEscape ? 2u : 0u);
    }
}

TEST_F(SessionTest, TheViewersKeysNeverReachTheGame) {
    ViewerLive live;
    // While watching, the live platform's buttons and events are ignored: this Escape does not
    // quit, and this F3 does not step.
    live.input = frameInput(BtnRight, {Vk::Escape, Vk::F3});  // never game input while watching
    watch("3 left\n3 a\n", &live);
    // Tick 5 resumes at index 3, two frames a tick, so tick 5 runs frames 3 and 4 and tick 6 runs
    // frames 5 and 6.
    live.keysPerTick = {{}, {Vk::Space}, {Vk::Period}, {}, {Vk::Space, Vk::Plus}};
    EXPECT_EQ(run(live), RunEnd::Script);
    // Tick 1: one frame; 2: paused; 3: one step; 4: paused; 5: resumed at 2x; 6: the last frame.
    std::vector<ButtonBits> keys;
    int events = 0;
    for (const FrameInput& input : frames.inputs) {
        keys.push_back(input.keys);
        events += input.eventCount;
    }
    EXPECT_EQ(keys, (std::vector<ButtonBits>{BtnLeft, BtnLeft, BtnLeft, BtnA, BtnA, BtnA}));
    EXPECT_EQ(events, 0) << "viewer keys and live keys are not game input";
    // takeViewerKeys is called once per tick, 6 times in all.
    EXPECT_EQ(live.ticks, 6);
    EXPECT_STREQ(live.lastSummary.status, "frame 6 / 6  2x") << "the status of the last tick, after its frames";
    EXPECT_FALSE(session->loop.stepMode) << "a live F3 does not step a replay";
}

TEST_F(SessionTest, EscapeOrARequestToEndLeavesTheViewerEvenWhilePaused) {
    for (bool byEscape : {true, false}) {
        ViewerLive live;
        session = std::make_unique<Session>();
        watch("100 -\n", &live);
        // Space on the first tick pauses before any frame. With Escape as the fourth batch, 4
        // ticks take keys and present. A quit request set from the start ends the run before any
        // viewer keys are taken, with one present.
        live.keysPerTick = {{Vk::Space}, {}, {}};
        if (byEscape) live.keysPerTick.push_back({Vk::Escape});
        else live.quit = true;  // from the first tick on
        EXPECT_EQ(run(live), RunEnd::Quit);
        EXPECT_EQ(session->game->loopCounter, 0u) << "paused from the first tick";
        EXPECT_EQ(live.ticks, byEscape ? 4 : 0);
        EXPECT_EQ(live.presents, byEscape ? 4 : 1) << "a tick without frames shows the picture again";
    }
}

// The long recorded game at 16 times: level 999 in fewer ticks than 30 s of
// them, and the game the same as the headless runner plays it frame by frame.
TEST_F(SessionTest, SixteenTimesReachesLevel999WellInsideThirtySeconds) {
    ViewerLive live;
    std::string error;
    ASSERT_TRUE(loadReplay(std::string(KOVA_SOURCE_DIR) + "/demo/long-999.kova", session->replay, error)) << error;
    session->watching = true;
    session->viewerKeys = &live;
    session->seed = session->replay.seed;
    // Index 6 runs 16 frames a tick.
    session->speed = parseViewerSpeed("16");
    ASSERT_TRUE(startSession(*session, live));
    int ticks = 0;
    while (session->game->players[0].level < 999 && stepSession(*session, live) == RunEnd::Running) ++ticks;
    const Game& game = *session->game;
    EXPECT_EQ(game.players[0].level, 999);
    EXPECT_LT(ticks, 30 * 60) << "ticks of 1/60 s";
    // Every tick runs 16 frames, except perhaps the last, so the ticks equal the frames divided by
    // 16, rounded up: 16001 frames take 1001 ticks.
    EXPECT_EQ(ticks, static_cast<int>((game.loopCounter + 15) / 16));

    HeadlessSettings settings;
    settings.seed = session->replay.seed;
    // The headless runner plays exactly as many frames, so score, grade and counter must match the
    // viewed game.
    settings.frames = game.loopCounter;
    auto reference = std::make_unique<Game>();
    runReplay(session->replay, settings, *reference);
    EXPECT_EQ(reference->players[0].score, game.players[0].score);
    EXPECT_EQ(reference->players[0].grade, game.players[0].grade);
    EXPECT_EQ(reference->loopCounter, game.loopCounter);
}

// A run is one frame at least, as headless: a replay of no frames watched
// paused from its first tick ends only once a frame has run.
TEST_F(SessionTest, AnEmptyReplayWatchedPausedStillRunsItsFrame) {
    ViewerLive live;
    watch("", &live);
    // Space pauses before any frame. The empty tick stays paused, and the second Space resumes, so
    // tick 3 runs the one frame and the run ends as Script.
    live.keysPerTick = {{Vk::Space}, {}, {Vk::Space}};
    EXPECT_EQ(run(live), RunEnd::Script);
    EXPECT_EQ(session->game->loopCounter, 1u);
    EXPECT_EQ(live.ticks, 3);
}

// The same replay watched at 1x and at 4x: the picture after every fourth
// frame is the same, though three in four frames of a 4x tick draw nothing.
TEST_F(SessionTest, FastTicksShowTheSameLastPictureAndGame) {
    // At 1x only the pictures after every fourth frame are kept; at 4x every tick's picture is
    // kept. The two lists must then be the same, and the replay's 240 frames give 60 each.
    std::vector<std::string> shown[2];  // the pictures' bytes
    std::unique_ptr<Session> sessions[2];
    for (int speed : {0, 1}) {
        ViewerLive live;
        session = std::make_unique<Session>();
        watch("60 -\n30 left\n30 s\n60 right+d\n60 down\n", &live);
        // parseViewerSpeed("4") gives index 4, four frames a tick.
        session->speed = speed == 0 ? NormalSpeed : parseViewerSpeed("4");
        ASSERT_TRUE(startSession(*session, live));
        while (stepSession(*session, live) == RunEnd::Running)
            if (speed == 1 || session->game->loopCounter % 4 == 0) shown[speed].push_back(std::string(reinterpret_cast<const char*>(live.lastPicture.data()),
                                                  live.lastPicture.size() * sizeof(Cell)));
        sessions[speed] = std::move(session);
    }
    EXPECT_EQ(shown[0], shown[1]);
    const PlayerState& one = sessions[0]->game->players[0];
    const PlayerState& four = sessions[1]->game->players[0];
    // Besides the pictures, the end game must match: well, piece column, phase and the effect
    // random state.
    EXPECT_EQ(std::memcmp(one.cells, four.cells, sizeof one.cells), 0);
    EXPECT_EQ(one.posX, four.posX);
    EXPECT_EQ(one.phase, four.phase);
    EXPECT_EQ(sessions[0]->game->effectRngState, sessions[1]->game->effectRngState);
}

// Jumps in a watched game: the long recorded game, watched by a viewer.
struct SeekTest : SessionTest {
    ViewerLive live;

    // Each SeekTest starts watching the long recorded game with this fixture's viewer keyboard.
    SeekTest() { watchLongGame(); }

    void watchLongGame() {
        std::string error;
        EXPECT_TRUE(loadReplay(std::string(KOVA_SOURCE_DIR) + "/demo/long-999.kova", session->replay, error)) << error;
        session->watching = true;
        session->offerPlayAgain = false;
        session->viewerKeys = &live;
        session->endWithGame = true;  // as the terminal's viewer
        session->seed = session->replay.seed;
        // The Frames watcher is detached; these tests compare game state, not recorded inputs.
        session->watcher = nullptr;
    }

    // The game as a straight run leaves it after `frames` frames.
    std::unique_ptr<Game> straight(uint32_t frames) const {
        HeadlessSettings settings;
        settings.seed = session->replay.seed;
        settings.frames = frames;
        auto game = std::make_unique<Game>();
        // Frame 0 is a freshly started game from the replay's seed, with no frame run.
        if (frames > 0) runReplay(session->replay, settings, *game);
        else startGame(*game, settings.seed);
        return game;
    }

    // The game sought to is the game a straight run reaches: its well, piece,
    // counters and random numbers, and the picture the viewer shows of it.
    void expectSameAsStraight(const char* what) const {
        const Game& game = *session->game;
        const auto reference = straight(game.loopCounter);
        const PlayerState& a = game.players[0];
        const PlayerState& b = reference->players[0];
        EXPECT_EQ(game.loopCounter, reference->loopCounter) << what;
        EXPECT_EQ(std::memcmp(a.cells, b.cells, sizeof a.cells), 0) << what;
        EXPECT_EQ(a.level, b.level) << what;
        EXPECT_EQ(a.score, b.score) << what;
        EXPECT_EQ(a.posX, b.posX) << what;
        EXPECT_EQ(a.posY, b.posY) << what;
        EXPECT_EQ(a.phase, b.phase) << what;
        EXPECT_EQ(a.rngState, b.rngState) << what;
        EXPECT_EQ(game.effectRngState, reference->effectRngState) << what;
        // Both pictures come from drawPicture, so a seek must leave nothing that changes what is
        // drawn.
        CellBuffer mine{}, theirs{};
        drawPicture(game, mine);
        drawPicture(*reference, theirs);
        EXPECT_EQ(std::memcmp(mine, theirs, sizeof mine), 0) << what;
    }
};

TEST_F(SeekTest, ASeekReachesTheGameAStraightRunReaches) {
    // The cases run in order on one session, so each seek starts where the last one left the game:
    // 3001 goes back from 5000, and 9000 goes forward from 3001.
    ASSERT_TRUE(startSession(*session, live));
    using Kind = SeekTarget::Kind;
    const struct {
        const char* what;
        SeekTarget target;
        uint32_t frame;  // 0: checked by the target's own rule below
    } cases[] = {
        {"forward from the start", {Kind::Frame, 5000}, 5000},
        {"back, between two copies", {Kind::Frame, 3001}, 3001},
        {"forward from where the game stands, past its copies", {Kind::Frame, 9000}, 9000},
        {"back onto a copy's own frame", {Kind::Frame, 2 * SeekEvery}, 2 * SeekEvery},
        {"the first frame", {Kind::Frame, 0}, 0},
        {"a level", {Kind::Level, 500}, 0},
        {"a section", {Kind::Section, 3}, 0},
        {"the ending", {Kind::End, 0}, 26715},
        {"back from the ending to the first section", {Kind::Section, 1}, 0},
        {"past the file's end stops at the tail after the game ended", {Kind::Frame, 90000}, 26715 + EndTail},
    };
    for (const auto& c : cases) {
        seekSession(*session, c.target);
        const Game& game = *session->game;
        if (c.target.kind == Kind::Frame || c.target.kind == Kind::End) {
            EXPECT_EQ(game.loopCounter, c.frame) << c.what;
        }
        expectSameAsStraight(c.what);
        if (c.target.kind == Kind::Level || c.target.kind == Kind::Section) {
            // A level target needs at least that level. Section n > 1 needs sectionBoundary[n -
            // 2], so section 3 reads sectionBoundary[1]; section 1 needs nothing.
            const uint16_t least = c.target.kind == Kind::Level ? c.target.value
                                   : c.target.value > 1         ? sectionBoundary[c.target.value - 2]
                                                                : 0;
            EXPECT_GE(game.players[0].level, least) << c.what;
            // The frame before must still be below the target, so the seek lands on the first
            // frame that reaches it.
            if (c.target.value > 1) {
                EXPECT_LT(straight(game.loopCounter - 1)->players[0].level, least) << c.what << ": the first such frame";
            }
        }
    }
    // After seeks back and forth up to 26715 + EndTail, there is one copy for each SeekEvery
    // frames plus the one at frame 0.
    EXPECT_EQ(session->seekPoints.size(), (26715 + EndTail) / SeekEvery + 1) << "one copy per stretch, never two";
}

TEST_F(SeekTest, TheViewersKeysJumpAndStepBack) {
    // Seeking to level 500 happens inside startSession, before any tick, and leaves the viewer
    // paused.
    session->from = SeekTarget{SeekTarget::Kind::Level, 500};
    ASSERT_TRUE(startSession(*session, live));
    EXPECT_TRUE(session->viewer.paused) << "--from starts paused";
    const uint32_t atLevel500 = session->game->loopCounter;
    EXPECT_EQ(session->game->players[0].level / 100, 5);
    EXPECT_EQ(live.presents, 0) << "nothing shown yet: the first tick shows the frame sought";
    const struct {
        std::vector<uint16_t> keys;
        uint16_t levelAtLeast;  // the section's first level, or the frame's
        int64_t framesMoved;    // from the frame before, when the level says nothing; else 0
    } steps[] = {
        {{Vk::BracketRight}, 600, 0},
        {{Vk::Comma}, 0, -1},
        {{Vk::Period}, 600, 1},
        {{Vk::BracketLeft}, 500, 0},
        {{Vk::BracketLeft}, 400, 0},
        {{Vk::Home}, 0, 0},
        {{Vk::End}, 999, 0},
    };
    uint32_t before = session->game->loopCounter;
    for (const auto& step : steps) {
        live.keysPerTick = {step.keys};
        stepSession(*session, live);
        const Game& game = *session->game;
        const uint16_t level = game.players[0].level;
        // A step that moves a known distance is checked exactly; Home must reach frame 0, and any
        // other step must land on a section's first frame.
        if (step.framesMoved != 0) {
            EXPECT_EQ(int64_t{game.loopCounter} - before, step.framesMoved);
        } else if (step.levelAtLeast == 0) {
            EXPECT_EQ(game.loopCounter, 0u) << "Home";
        } else {
            EXPECT_GE(level, step.levelAtLeast);
            // (End is where the ending begins, a little after level 999 is reached.)
            if (step.keys[0] != Vk::End) {
                EXPECT_LT(straight(game.loopCounter - 1)->players[0].level, step.levelAtLeast) << "the section's first frame";
            }
        }
        char status[64];
        // The status the present received must match the frame the game now stands at, so a jump's
        // tick shows its result.
        formatViewerStatus(session->viewer, game.loopCounter, session->replay.totalFrames, status, sizeof status);
        EXPECT_STREQ(live.lastSummary.status, status) << "the picture shows the frame jumped to";
        EXPECT_EQ(session->end, RunEnd::Running);
        before = game.loopCounter;
    }
    EXPECT_EQ(session->game->loopCounter, 26715u) << "End: the ending's first frame";
    EXPECT_GT(atLevel500, 0u);
}

// The viewer ends the run where the game ended: the idle tail of the file is
// not played, unless the watcher pauses there and steps on.
TEST_F(SeekTest, TheViewerEndsThreeSecondsAfterTheGameEnded) {
    // At max speed the whole file runs in a few ticks, and the run stops at EndTail frames after
    // frame 26715, before the file's last frame.
    session->speed = parseViewerSpeed("max");
    EXPECT_EQ(run(live), RunEnd::Script);
    EXPECT_EQ(session->game->loopCounter, 26715u + EndTail);
    EXPECT_LT(session->game->loopCounter, session->replay.totalFrames);
    ASSERT_EQ(session->games.size(), 1u);
    const std::string& sections = session->games[0].sectionsLine;
    // The game's sections line must begin with section 1 and include section 10.
    EXPECT_EQ(sections.rfind("Sections:  1 ", 0), 0u) << sections;
    EXPECT_NE(sections.find("  10 "), std::string::npos) << "all ten sections: " << sections;

    session = std::make_unique<Session>();
    watchLongGame();
    // --from starts paused one frame before the tail's end. The three periods step to two frames
    // past it while still Running, and resuming with Space ends the run as Script.
    session->from = SeekTarget{SeekTarget::Kind::Frame, 26715 + EndTail - 1};
    ASSERT_TRUE(startSession(*session, live));
    live.keysPerTick = {{Vk::Period}, {Vk::Period}, {Vk::Period}};
    for (int tick = 0; tick < 3; ++tick) EXPECT_EQ(stepSession(*session, live), RunEnd::Running);
    EXPECT_EQ(session->game->loopCounter, 26715u + EndTail + 2) << "paused, '.' steps on past the tail";
    live.keysPerTick = {{Vk::Space}};
    EXPECT_EQ(stepSession(*session, live), RunEnd::Script) << "resumed past the tail: the run ends";
}

// A ghost raced in the second well: a second game run from its replay, frame
// for frame with the game played, that never touches the game played.
TEST_F(SessionTest, AGhostRacesInTheSecondWellAndLeavesTheGamePlayedAsItWas) {
    // The played game's script is 500 frames, not this body, which only feeds the ghost after a
    // "seed 9" line.
    const std::string body = "60 -\n30 left\n30 s\n60 right+d\n60 down\n400 -\n";
    std::deque<FrameInput> script;
    // 4 of every 9 frames hold Right, the rest A+Down, and Escape on frame 499 ends the run.
    for (int frame = 0; frame < 500; ++frame)
        script.push_back(frameInput(frame % 9 < 4 ? BtnRight : BtnA | BtnDown, frame == 499 ? std::initializer_list<uint16_t>{Vk::Escape} : std::initializer_list<uint16_t>{}));
    std::string dumps[2];
    std::vector<FrameInput> inputs[2];
    // The same script is played without and with a ghost; the dumps and inputs of the two runs
    // must match.
    for (bool withGhost : {false, true}) {
        FakePlatform live;
        live.script = script;
        live.tick = 77;
        session = std::make_unique<Session>();
        frames = Frames{};
        session->watcher = &frames;
        if (withGhost) {
            session->ghost = std::make_unique<Ghost>();
            session->ghost->replay = replayOf("seed 9\n" + body);
            session->ghost->name = "best";
        }
        ASSERT_TRUE(startSession(*session, live));
        while (stepSession(*session, live) == RunEnd::Running) {
            if (!withGhost) continue;
            // The picture shown: the game's own on the left, the ghost's half on the right.
            const Game& game = *session->game;
            const Game& ghost = session->ghost->game;
            // The ghost must advance in lockstep with the played game.
            ASSERT_EQ(ghost.loopCounter, game.loopCounter) << "frame for frame";
            CellBuffer mine{}, theirs{};
            drawPicture(game, mine);
            drawPicture(ghost, theirs);
            for (int row = 0; row < ScreenRows; ++row) {
                const Cell* shown = live.lastPicture.data() + row * ScreenCols;
                // Each row's left half comes from the played game's picture. The right half comes
                // from the left half of the ghost's own picture.
                ASSERT_EQ(std::memcmp(shown, mine + row * ScreenCols, sizeof(Cell) * ScreenCols / 2), 0) << row;
                ASSERT_EQ(std::memcmp(shown + ScreenCols / 2, theirs + row * ScreenCols, sizeof(Cell) * ScreenCols / 2), 0)
                    << row;
            }
            ASSERT_EQ(std::string(live.lastSummary.ghost), "best");
            ASSERT_EQ(live.lastSummary.ghostLevel, ghost.players[0].level);
        }
        // Only the end and the frame count come from the run; the rest is fixed, so both dumps are
        // built alike.
        HeadlessResult result{session->end, session->game->loopCounter, false, {}, false, false};
        dumps[withGhost] = dumpText(*session->game, result);
        inputs[withGhost] = frames.inputs;
        if (!withGhost) {
            EXPECT_STREQ(live.lastSummary.ghost, "") << "no ghost, no line";
            continue;
        }
        // The ghost is its replay's game, as a straight run plays it.
        HeadlessSettings settings;
        // A straight headless run of the ghost's replay from seed 9, for as many frames, must
        // leave the same well as the ghost.
        settings.seed = 9;
        settings.frames = session->game->loopCounter;
        auto straight = std::make_unique<Game>();
        runReplay(session->ghost->replay, settings, *straight);
        EXPECT_EQ(std::memcmp(straight->players[0].cells, session->ghost->game.players[0].cells,
                              sizeof straight->players[0].cells), 0);
        // The sum is nonzero only if the ghost scored or gained a level.
        EXPECT_GT(straight->players[0].score + straight->players[0].level, 0u) << "the ghost played";
    }
    EXPECT_EQ(dumps[1], dumps[0]) << "the game played, its own picture included, is the same with a ghost";
    ASSERT_EQ(inputs[1].size(), inputs[0].size());
    for (size_t i = 0; i < inputs[0].size(); ++i)
        ASSERT_EQ(std::memcmp(&inputs[1][i], &inputs[0][i], sizeof(FrameInput)), 0) << "frame " << i;
}

// The terminal's viewer closes with a box that says how the replay ended, and
// the shell gets the same title: never "Game Over" for a game that did not end.
TEST_F(SessionTest, AWatchedReplayClosesWithABoxThatSaysHowItEnded) {
    const struct {
        const char* what;
        const char* body;
        std::optional<uint64_t> frames;
        bool fill;  // the well fills: the game tops out
        bool leave;  // Escape on the viewer's keyboard
        const char* caption;
        bool box;
    } cases[] = {
        {"the end of the file", "400 -\n", std::nullopt, false, false, "KOVA Replay: end of the file", true},
        {"--frames", "900 -\n", 400, false, false, "KOVA Replay: stopped at frame 400", true},
        {"a top-out", "100000 -\n", std::nullopt, true, false, "KOVA Replay: topped out", true},
        {"left with Escape", "900 -\n", std::nullopt, false, true, "KOVA Replay: left at frame 400", false},
    };
    for (const auto& c : cases) {
        ViewerLive live;
        session = std::make_unique<Session>();
        frames = Frames{};
        session->watcher = &frames;
        watch(c.body, &live);
        session->endWithGame = true;
        session->frames = c.frames;
        if (c.fill) frames.fillWell = session->game;
        // 400 empty batches run frames 1 to 400 at 1x. Escape comes in the 401st batch, hence
        // "left at frame 400".
        live.keysPerTick.assign(400, {});
        if (c.leave) live.keysPerTick.push_back({Vk::Escape});
        EXPECT_NE(run(live), RunEnd::Running) << c.what;
        const std::string box = "report " + std::string(c.caption);
        // A box is shown at the file's end, at the --frames limit and at a top-out; leaving with
        // Escape shows none, and "Game Over" never appears.
        EXPECT_EQ(std::count(live.calls.begin(), live.calls.end(), box), c.box ? 1 : 0) << c.what;
        EXPECT_EQ(std::count(live.calls.begin(), live.calls.end(), "report KOVA Game Over"), 0) << c.what;
        ASSERT_EQ(session->games.size(), 1u) << c.what;
        const std::u16string& caption = session->games[0].caption;
        // The caption is UTF-16, and copying it unit by unit works for these ASCII captions.
        EXPECT_EQ(std::string(caption.begin(), caption.end()), c.caption) << c.what << ": the shell's title";
    }
}

}  // namespace
