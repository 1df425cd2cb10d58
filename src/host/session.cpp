#include "host/session.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "host/keys.h"
#include "host/report.h"
#include "host/utf8.h"

namespace {

// Gives the platform back however the run ends.
struct CloseGuard {
    Platform& platform;
    ~CloseGuard() { platform.close(); }
};

uint64_t lastWatchedFrame(const Session& session) {
    return session.frames ? *session.frames : session.replay.totalFrames;
}

// A new game as a new start of the program would begin it: its recording in
// the games folder, a new startTick (the run's seed for the first game), the
// intro, the loop's keys as they were at the start.
void beginGame(Session& session, Platform& platform) {
    session.pending = GameOutcome{};
    std::string error;
    if (!session.watching && session.kept.on && !beginKeptGame(session.kept, wallClockMs(), error))
        session.pending.problems.push_back("this game is not kept: " + error);
    const uint32_t startTick = !session.started && session.seed ? *session.seed : platform.tickCount();
    startGame(*session.game, startTick);
    session.started = true;
    session.end = RunEnd::Running;
    session.playAgain = false;
    session.cursor = ReplayCursor(session.replay);
    session.screenIsNext = false;
    session.loop.running = true;
    session.loop.stepMode = false;
    session.loop.endRequested = false;
    session.nextPicture = session.gamePictures != GamePictures::None ? Picture::Draw : Picture::Skip;
    session.paused = false;
    session.helpShown = false;
    session.kept.marks = 0;
}

// The game's outcome for the shell: its report once it got past its intro,
// the recordings finished, its index entry and best.
void finishGame(Session& session) {
    GameOutcome outcome = std::move(session.pending);
    session.pending = GameOutcome{};
    outcome.end = session.end;
    const Game& game = *session.game;
    if (hasReportWorthShowing(game)) {
        char16_t text[ReportBufferSize];
        outcome.report.assign(text, formatReport(game.players[0], text));
    }
    if (!session.watching) {
        std::string error;
        if (!finishRecording(session.recorder, game.startTick, error)) outcome.problems.push_back(error);
        KeptGame kept;
        error.clear();
        // A recording holds no request to end: its replay just stops.
        const RunEnd replayed = session.end == RunEnd::Quit && session.loop.endRequested ? RunEnd::Script
                                                                                          : session.end;
        if (!endKeptGame(session.kept, game, replayed, kept, error))
            outcome.problems.push_back(error);
        outcome.bestLine = kept.bestLine;
    }
    session.games.push_back(std::move(outcome));
}

// The platform asked the game to end (a hang-up, a termination): not input.
void noteEndRequest(Session& session) {
    session.loop.running = false;
    session.loop.endRequested = true;
}

// The live sample of a watched tick: the viewer's keys and any request to
// end; how many frames the tick runs.
int watchedFrames(Session& session, Platform& platform) {
    const FrameSample live = platform.sample(false);
    if (live.quit) {
        noteEndRequest(session);
        return 0;
    }
    if (session.viewerKeys == nullptr) {
        // No viewer: an Escape typed on the live platform leaves, and nothing else is read.
        for (int i = 0; i < live.input.eventCount; ++i)
            if (live.input.events[i] == Vk::Escape) session.viewer.leave = true;
        return session.viewer.leave ? 0 : 1;
    }
    uint16_t keys[16];
    const int count = session.viewerKeys->takeViewerKeys(keys, 16);
    for (int i = 0; i < count; ++i) applyViewerKey(session.viewer, keys[i]);
    return session.viewer.leave ? 0 : viewerFramesThisTick(session.viewer);
}

// The host keys of a live sample; whether the game is held (no frame runs).
bool holdForHost(Session& session, const FrameSample& sample) {
    if (session.helpShown) {
        if (sample.hostKeys != 0) session.helpShown = false;  // the key that closes it does nothing else
        return true;
    }
    if (sample.hostKeys & HostHelpKey) session.helpShown = true;
    else if (sample.hostKeys & HostPauseKey) session.paused = !session.paused;
    if (session.paused) {
        session.kept.marks |= MarkPaused;
        for (int i = 0; i < sample.input.eventCount; ++i)
            if (sample.input.events[i] == Vk::Escape) session.paused = false;  // Escape quits as ever
    }
    return session.paused || session.helpShown;
}

// The end test after a frame, in its order: game over, a quit, the end of a
// watched replay or of the frames asked for.
RunEnd endTest(const Session& session) {
    if (gameOver(*session.game)) return RunEnd::GameOver;
    if (!session.loop.running || session.viewer.leave) return RunEnd::Quit;
    if (session.watching && session.game->loopCounter >= lastWatchedFrame(session))
        return session.frames ? RunEnd::Frames : RunEnd::Script;
    return RunEnd::Running;
}

// Whether the game's next frame draws its own picture.
Picture nextGamePicture(const Session& session) {
    switch (session.gamePictures) {
    case GamePictures::Shown:
    case GamePictures::Every: return Picture::Draw;
    case GamePictures::None: return Picture::Skip;
    case GamePictures::DumpOnly: break;
    }
    const uint64_t last = lastWatchedFrame(session);
    ReplayCursor ahead = session.cursor;
    const bool lastOfScript = uint64_t{session.game->loopCounter} + 1 >= last;
    return mayEndReplayedRun(*session.game, ahead.next(), lastOfScript) ? Picture::Draw : Picture::Skip;
}

void runFrame(Session& session, const FrameInput& input, Platform& platform, bool lastOfTick) {
    applyCommandKeys(input, session.loop);
    // A tick's earlier frames are never seen: only its last one draws.
    const bool seen = lastOfTick || session.gamePictures != GamePictures::Shown;
    const ButtonBits raw[2] = {input.keys, 0};
    const Picture picture = seen ? session.nextPicture : Picture::Skip;
    // The picture this step would draw is the one the last tick presented:
    // copied rather than drawn twice.
    const bool copy = picture == Picture::Draw && session.screenIsNext;
    stepGame(*session.game, raw, copy ? Picture::Skip : picture);
    if (copy) std::memcpy(session.game->cellBuffer, session.screen, sizeof session.screen);
    session.screenIsNext = false;
    if (!session.watching) {
        const int64_t now = platform.now();
        recordFrame(session.recorder, session.game->startTick, input, now);
        if (session.kept.on) recordFrame(session.kept.recorder, session.game->startTick, input, now);
    }
    if (session.watcher != nullptr) session.watcher->frameDone(*session.game, input);
    session.end = endTest(session);
    session.nextPicture = nextGamePicture(session);
}

void summarize(Session& session) {
    summarizePlayer(session.game->players[0], session.summary);
    GameSummary& summary = session.summary;
    summary.status[0] = 0;
    summary.watching = session.watching && session.viewerKeys != nullptr;
    summary.paused = session.paused;
    summary.help = session.helpShown;
    if (!summary.watching) return;
    formatViewerStatus(session.viewer, session.game->loopCounter, lastWatchedFrame(session), summary.status,
                       sizeof summary.status);
    summary.viewerPaused = session.viewer.paused;
    std::snprintf(summary.speed, sizeof summary.speed, "%s", ViewerSpeeds[session.viewer.speed].name);
    summary.frame = session.game->loopCounter;
    summary.totalFrames = lastWatchedFrame(session);
}

void present(Session& session, Platform& platform) {
    if (!session.presents) return;
    drawPicture(*session.game, session.screen);
    session.screenIsNext = true;
    summarize(session);
    platform.present(session.screen, session.summary);
}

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

Session* crashSession = nullptr;

}  // namespace

bool openSession(const Options& options, Session& session, std::string& error, EnvLookup env) {
    session.watching = !options.replayFile.empty();
    session.recording = !options.recordFile.empty();
    session.offerPlayAgain = !session.watching;
    if (session.watching && !loadReplay(options.replayFile, session.replay, error)) return false;
    if (session.recording && !openRecording(session.recorder, options.recordFile, options.force, error)) return false;
    if (!loadBindings(options.configFile, session.bindings, error, env)) return false;
    session.seed = options.seed;
    if (session.watching && !session.seed) session.seed = session.replay.seed;
    if (session.watching) session.frames = options.frames;
    if (options.speed >= 0) session.speed = options.speed;
    session.viewer.speed = session.speed;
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

void printError(const std::string& message) { printMessage(stderr, message); }

bool startSession(Session& session, Platform& platform) {
    session.viewer.speed = session.speed;
    session.started = false;
    if (!platform.open()) {
        session.end = RunEnd::Quit;
        // Left before the start: --record still leaves a file (with no frames).
        GameOutcome outcome;
        std::string error;
        if (!session.watching && !finishRecording(session.recorder, platform.tickCount(), error))
            outcome.problems.push_back(error);
        session.games.push_back(std::move(outcome));
        return false;
    }
    beginGame(session, platform);
    return true;
}

RunEnd stepSession(Session& session, Platform& platform) {
    if (session.end != RunEnd::Running) return session.end;
    if (session.watching) {
        const int frames = watchedFrames(session, platform);
        for (int i = 0; i < frames && session.end == RunEnd::Running; ++i)
            runFrame(session, session.cursor.next(), platform, i + 1 == frames);
        // A tick without frames ends the run only when the viewer or the platform asks.
        if (frames <= 0 && (session.viewer.leave || !session.loop.running)) session.end = endTest(session);
    } else {
        const bool wasHeld = session.paused || session.helpShown;
        const FrameSample sample = platform.sample(session.loop.stepMode && !wasHeld);
        if (sample.quit) noteEndRequest(session);
        const bool held = holdForHost(session, sample);
        if ((!sample.noFrame && !held) || sample.quit) runFrame(session, sample.input, platform, true);
    }
    // What the tick's last step made, on screen at once (a tick without frames
    // shows the last picture again: a resize or a stop may have spoiled it).
    present(session, platform);
    if (session.end == RunEnd::GameOver)
        session.playAgain = showReport(platform, session.game->players[0]) &&
                            session.offerPlayAgain && !session.watching;
    if (session.end == RunEnd::Running) return RunEnd::Running;
    const bool another = session.playAgain;
    finishGame(session);
    if (!another) return session.end;
    beginGame(session, platform);
    return RunEnd::Running;
}

void startNextGame(Session& session, Platform& platform) {
    if (session.started && session.end == RunEnd::Running) {
        session.end = RunEnd::Quit;
        finishGame(session);
    }
    beginGame(session, platform);
}

int runSession(Session& session, Platform& platform, std::string& error) {
    return guarded(
        [&] {
            CloseGuard guard{platform};
            if (!startSession(session, platform)) return;
            try {
                do waitForFrame(platform, session.loop);
                while (stepSession(session, platform) == RunEnd::Running);
            } catch (...) {
                // Whatever was played is saved; the replay file will index it on --rebuild.
                std::string ignored;
                finishRecording(session.recorder, session.game->startTick, ignored);
                finishRecording(session.kept.recorder, session.game->startTick, ignored);
                throw;
            }
        },
        error);
}

void discardSessionRecordings(Session& session) {
    if (session.recording && session.recorder.framesPlayed == 0) std::remove(session.recorder.path.c_str());
}

bool sessionFailed(const Session& session) {
    // One rule for every game not kept: no place for them is a failure too.
    if (!session.kept.on && !session.keepProblem.empty() && !session.games.empty()) return true;
    for (const GameOutcome& outcome : session.games)
        if (!outcome.problems.empty()) return true;
    return false;
}

void setCrashSession(Session* session) { crashSession = session; }

void rescueCrashSession() {
    if (crashSession == nullptr) return;
    rescueRecording(crashSession->recorder);
    rescueRecording(crashSession->kept.recorder);
}

void printSessionGames(const Session& session, bool reports, void (*printText)(const char16_t* report)) {
    if (!session.keepProblem.empty()) printError(session.keepProblem);
    for (const GameOutcome& game : session.games) {
        for (const std::string& problem : game.problems) printError(problem);
        if (!reports) continue;
        if (!game.report.empty()) printText(game.report.c_str());
        if (!game.bestLine.empty()) std::printf("%s\n", game.bestLine.c_str());
    }
}
