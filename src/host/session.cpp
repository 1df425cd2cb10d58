#include "host/session.h"

#include <cstdio>
#include <exception>
#include <filesystem>

#include "host/keys.h"
#include "host/report.h"

namespace {

// Gives the platform back however the games end.
struct CloseGuard {
    Platform& platform;
    ~CloseGuard() { platform.close(); }
};

template <typename Run>
int guarded(Run&& run, std::string& error) {
    try {
        run();
        return 0;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unexpected failure";
    }
    return 1;
}

// What the shell shows of a game: its report, once the game got past its intro.
GameOutcome outcomeOf(const Game& game, LoopEnd end) {
    GameOutcome outcome;
    outcome.end = end;
    if (hasReportWorthShowing(game)) {
        char16_t text[ReportBufferSize];
        outcome.report.assign(text, formatReport(game.players[0], text));
    }
    return outcome;
}

// Before a game: the wall clock of its start, and its recording in the games folder.
void beginGame(Session& session, GameOutcome& pending) {
    std::string error;
    if (session.kept.on && !beginKeptGame(session.kept, wallClockMs(), error))
        pending.problems.push_back("this game is not kept: " + error);
}

// After a game: the recordings finished, the index entry and the best.
void endGame(Session& session, const Game& game, LoopEnd end, const LoopState& loop, GameOutcome& outcome) {
    std::string error;
    if (!finishRecording(session.recorder, game.startTick, error)) outcome.problems.push_back(error);
    KeptGame kept;
    error.clear();
    const GameEnd how = endOfLiveGame(end, loop.endRequested, game.players[0]);
    if (!endKeptGame(session.kept, game, how, kept, error)) outcome.problems.push_back(error);
    outcome.bestLine = kept.bestLine;
}

// Played games, one after another on the open platform while the player asks for another.
void playGames(Session& session, Platform& live, Game& game, LoopState& loop) {
    CloseGuard guard{live};
    loop.running = live.open();
    RecordingObserver observer(live, session.recorder, &session.kept.recorder);
    bool another = loop.running;
    if (!another) {
        // Left before the start: --record still leaves a file (with no frames).
        GameOutcome outcome;
        std::string error;
        if (!finishRecording(session.recorder, live.tickCount(), error)) outcome.problems.push_back(error);
        session.games.push_back(std::move(outcome));
    }
    while (another) {
        GameOutcome pending;
        beginGame(session, pending);
        LoopEnd end = LoopEnd::Quit;
        try {
            end = playGame(live, game, &observer, loop);
        } catch (...) {
            // Whatever was played is saved; the replay file will index it on --rebuild.
            std::string ignored;
            finishRecording(session.recorder, game.startTick, ignored);
            finishRecording(session.kept.recorder, game.startTick, ignored);
            throw;
        }
        GameOutcome outcome = outcomeOf(game, end);
        outcome.problems = std::move(pending.problems);
        endGame(session, game, end, loop, outcome);
        session.games.push_back(std::move(outcome));
        another = end == LoopEnd::PlayAgain;
        // The next game starts as a new start of the program would.
        loop.running = true;
        loop.stepMode = false;
        loop.endRequested = false;
    }
}

}  // namespace

bool openSession(const Options& options, Session& session, std::string& error, EnvLookup env) {
    session.watching = !options.replayFile.empty();
    session.recording = !options.recordFile.empty();
    if (session.watching && !loadReplay(options.replayFile, session.replay, error)) return false;
    if (session.recording && !openRecording(session.recorder, options.recordFile, options.force, error)) return false;
    if (!loadBindings(options.configFile, session.bindings, error, env)) return false;
    session.seed = options.seed;
    if (session.watching && !session.seed) session.seed = session.replay.seed;
    if (options.speed >= 0) session.speed = options.speed;
    std::string keepError;
    if (!session.watching && !setUpKeptGames(session.kept, options.noSave, env, keepError))
        session.keepProblem = keepError;
    return true;
}

bool checkPlayArguments(const Options& options, std::string& error) {
    Replay replay;
    // Standard input ("-") is read once, by the session itself.
    if (!options.replayFile.empty() && options.replayFile != "-" && !loadReplay(options.replayFile, replay, error))
        return false;
    std::error_code failure;
    const auto target = std::filesystem::status(options.recordFile, failure).type();
    if (!options.recordFile.empty() && target == std::filesystem::file_type::directory) {
        error = options.recordFile + ": is a directory";
        return false;
    }
    if (!options.recordFile.empty() && !options.force && target != std::filesystem::file_type::not_found &&
        target != std::filesystem::file_type::none) {
        error = options.recordFile + ": already exists (add --force to replace it)";
        return false;
    }
    KeyBindings bindings;
    return loadBindings(options.configFile, bindings, error);
}

void printError(const std::string& message) { std::fprintf(stderr, "kova: %s\n", message.c_str()); }

int runGameGuarded(Platform& platform, Game& game, FrameObserver* observer, LoopState& loop, std::string& error) {
    return guarded([&] { runGame(platform, game, observer, loop); }, error);
}

int playSession(Session& session, std::optional<uint64_t> frames, Platform& live, Game& game, LoopState& loop,
                std::string& error, ViewerHost* viewer) {
    if (session.watching) {
        ReplayPlatform replay(live, session.replay, frames, viewer, session.speed);
        return guarded([&] { session.games.push_back(outcomeOf(game, runGame(replay, game, &replay, loop))); },
                       error);
    }
    return guarded([&] { playGames(session, live, game, loop); }, error);
}

void discardSessionRecordings(Session& session) {
    if (session.recording && session.recorder.framesPlayed == 0) std::remove(session.recorder.path.c_str());
}

bool sessionFailed(const Session& session) {
    for (const GameOutcome& outcome : session.games)
        if (!outcome.problems.empty()) return true;
    return false;
}

void rescueSessionRecordings(Session& session) {
    rescueRecording(session.recorder);
    rescueRecording(session.kept.recorder);
}

void RecordingObserver::frameDone(const Game& game, const FrameInput& input) {
    const int64_t now = platform_.now();
    recordFrame(recorder_, game.startTick, input, now);
    if (kept_ != nullptr) recordFrame(*kept_, game.startTick, input, now);
}

FrameSample ReplayPlatform::sample(bool) {
    FrameSample sample{cursor_.next(), quit_};
    ++framesRun_;
    if (host_ != nullptr) return sample;
    // No viewer: the live keyboard never blocks a replay, and an Escape typed there leaves.
    const FrameSample live = live_.sample(false);
    sample.quit = live.quit;
    for (int i = 0; i < live.input.eventCount; ++i) {
        if (live.input.events[i] != Vk::Escape || sample.input.eventCount >= MaxFrameEvents) continue;
        sample.input.events[sample.input.eventCount++] = Vk::Escape;
        break;
    }
    return sample;
}

int ReplayPlatform::framesThisTick() {
    if (host_ == nullptr) return 1;
    // The live sample reads the keyboard (its keys are not the game's) and any request to end.
    quit_ = live_.sample(false).quit || quit_;
    uint16_t keys[16];
    const int count = host_->takeViewerKeys(keys, 16);
    for (int i = 0; i < count; ++i) applyViewerKey(viewer_, keys[i]);
    formatViewerStatus(viewer_, framesRun_, lastFrame(), status_, sizeof status_);
    host_->showViewerStatus(status_);
    return quit_ ? 0 : viewerFramesThisTick(viewer_);
}

bool ReplayPlatform::keepGoing(const Game& game) {
    return !quit_ && !viewer_.leave && game.loopCounter < lastFrame();
}
