#include "host/session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "core/data/timing.h"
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

// A live viewer watches: its runs end where the game ended, and it can jump.
bool viewerWatches(const Session& session) { return session.watching && session.viewerKeys != nullptr; }

// Where a game ends: its top-out, or the first frame of its ending.
bool gameHasEnded(const Game& game) { return gameOver(game) || game.players[0].phase == PhaseEnding; }

// The last frame a viewer's run can reach: the file's (or --frames), or the
// end of the tail after the game ended.
uint64_t lastReachableFrame(const Session& session) {
    const uint64_t last = lastWatchedFrame(session);
    return session.endWithGame && session.endFrame ? std::min<uint64_t>(last, uint64_t{*session.endFrame} + EndTail) : last;
}

// What a frame of a viewer's game leaves for jumps: a copy every SeekEvery
// frames, and the frame at which the game ended.
void noteSeekFacts(Session& session) {
    const Game& game = *session.game;
    if (game.loopCounter % SeekEvery == 0 && game.loopCounter / SeekEvery == session.seekPoints.size())
        session.seekPoints.push_back(SeekPoint{game, session.cursor, session.loop});
    if (!session.endFrame && gameHasEnded(game)) session.endFrame = game.loopCounter;
}

// The ghost starts with each game played, as its own game started.
void beginGhost(Ghost& ghost) {
    ghost.cursor = ReplayCursor(ghost.replay);
    startGame(ghost.game, ghost.replay.seed);
}

// The ghost's next frame, while its replay lasts (then it stands still).
void stepGhost(Ghost& ghost) {
    if (ghost.game.loopCounter >= ghost.replay.totalFrames) return;
    const FrameInput input = ghost.cursor.next();
    const ButtonBits raw[2] = {input.keys, 0};
    stepGame(ghost.game, raw, Picture::Skip);
}

// The columns of player 0's half of the picture and of player 1's: the
// players' wells stand 320 pixels (40 columns) apart.
constexpr int SecondWellColumn = ScreenCols / 2;

// The picture presented with the ghost's half (its well, its next piece) in
// the second well's place; the game's own picture stays as it was.
const CellBuffer& withGhost(Ghost& ghost, const CellBuffer& screen) {
    drawPicture(ghost.game, ghost.picture);
    std::memcpy(ghost.shown, screen, sizeof ghost.shown);
    for (int row = 0; row < ScreenRows; ++row)
        std::memcpy(ghost.shown + row * ScreenCols + SecondWellColumn, ghost.picture + row * ScreenCols,
                    sizeof(Cell) * (ScreenCols - SecondWellColumn));
    return ghost.shown;
}

// The personal best for the splits, if there is one to be read: its record
// and its game. Splits are a help: a best that cannot be read gives none.
// The records' summary has the best: the start never reads the whole index.
void loadPersonalBest(Session& session, EnvLookup env) {
    RecordsSummary summary;
    std::string error;
    const std::string index = recordsIndexPath(env);
    if (index.empty() || !loadRecordsSummary(index, summary, error) || !summary.hasBest) return;
    session.hasBest = true;
    session.best = summary.best;
    auto pace = std::make_unique<Ghost>();
    const std::string path = (std::filesystem::path(gamesFolderPath(env)) / summary.best.file).string();
    if (!loadReplay(path, pace->replay, error)) return;
    pace->name = "best";
    session.pace = std::move(pace);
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
    if (session.ghost) beginGhost(*session.ghost);
    if (session.pace) beginGhost(*session.pace);
    session.started = true;
    session.end = RunEnd::Running;
    session.playAgain = false;
    session.stepped = false;
    session.cursor = ReplayCursor(session.replay);
    session.screenIsNext = false;
    session.loop.running = true;
    session.loop.stepMode = false;
    session.loop.endRequested = false;
    session.nextPicture = session.gamePictures != GamePictures::None ? Picture::Draw : Picture::Skip;
    session.paused = false;
    session.helpShown = false;
    session.kept.marks = 0;
    session.seekPoints.clear();
    session.endFrame.reset();
    if (viewerWatches(session)) noteSeekFacts(session);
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
        if (session.watching) outcome.caption = replayCaption(session);
        outcome.sectionsLine = sectionTimesLine(recordOfGame(game.players[0], session.end, game.loopCounter, 0, 0, ""));
    }
    if (!session.watching) {
        std::string error;
        if (!finishRecording(session.recorder, game.startTick, error)) outcome.problems.push_back(error);
        KeptGame kept;
        error.clear();
        // A recording holds no request to end: its replay just stops.
        const RunEnd replayed = session.end == RunEnd::Quit && session.loop.endRequested ? RunEnd::Script
                                                                                          : session.end;
        if (session.stepped) session.kept.marks |= MarkStepped;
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

// The watched game's next frame where nobody sees it: no picture, no watcher.
void runUnseenFrame(Session& session) {
    const FrameInput input = session.cursor.next();
    applyCommandKeys(input, session.loop);
    session.stepped |= session.loop.stepMode;
    const ButtonBits raw[2] = {input.keys, 0};
    stepGame(*session.game, raw, Picture::Skip);
    noteSeekFacts(session);
}

// Whether `game` has reached the target: once a game reaches one, every
// later frame of it has too.
bool reached(const Session& session, const Game& game, const SeekTarget& target) {
    const uint16_t level = game.players[0].level;
    switch (target.kind) {
    case SeekTarget::Kind::Frame: return game.loopCounter >= target.value;
    case SeekTarget::Kind::Level: return level >= target.value;
    case SeekTarget::Kind::Section: return target.value <= 1 || level >= sectionBoundary[target.value - 2];
    case SeekTarget::Kind::End: return session.endFrame && game.loopCounter >= *session.endFrame;
    }
    return true;
}

// The section (1 to 10) a level is in.
uint32_t sectionOfLevel(uint16_t level) {
    uint32_t section = 1;
    for (int k = 0; k < 9; ++k) section += level >= sectionBoundary[k];
    return section;
}

// Does the jump the viewer asked for, if any.
void jumpAsAsked(Session& session) {
    const ViewerJump jump = session.viewer.jump;
    session.viewer.jump = ViewerJump::None;
    const Game& game = *session.game;
    const uint32_t section = sectionOfLevel(game.players[0].level);
    using Kind = SeekTarget::Kind;
    switch (jump) {
    case ViewerJump::None: return;
    case ViewerJump::FrameBack:
        if (game.loopCounter > 0) seekSession(session, {Kind::Frame, game.loopCounter - 1});
        return;
    case ViewerJump::SectionBack: seekSession(session, {Kind::Section, section > 1 ? section - 1 : 1}); return;
    case ViewerJump::SectionOn:
        // On from the last section is the game's end.
        seekSession(session, section < 10 ? SeekTarget{Kind::Section, section + 1} : SeekTarget{Kind::End, 0});
        return;
    case ViewerJump::First: seekSession(session, {Kind::Frame, 0}); return;
    case ViewerJump::End: seekSession(session, {Kind::End, 0}); return;
    }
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
    if (!session.viewer.leave) jumpAsAsked(session);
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
    const bool viewer = viewerWatches(session) && session.endWithGame;
    const uint32_t frame = session.game->loopCounter;
    if (gameOver(*session.game) && !viewer) return RunEnd::GameOver;
    if (!session.loop.running || session.viewer.leave) return RunEnd::Quit;
    // A viewer's run ends after the tail that follows the game's end, unless
    // the watcher has paused there to step on.
    if (viewer && session.endFrame && !session.viewer.paused && frame >= uint64_t{*session.endFrame} + EndTail)
        return gameOver(*session.game) ? RunEnd::GameOver : RunEnd::Script;
    if (session.watching && frame >= lastWatchedFrame(session))
        return gameOver(*session.game) ? RunEnd::GameOver : session.frames ? RunEnd::Frames : RunEnd::Script;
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
    session.stepped |= session.loop.stepMode;
    // A tick's earlier frames are never seen: only its last one draws.
    const bool seen = lastOfTick || session.gamePictures != GamePictures::Shown;
    const ButtonBits raw[2] = {input.keys, 0};
    const Picture picture = seen ? session.nextPicture : Picture::Skip;
    // The picture this step would draw is the one the last tick presented:
    // copied rather than drawn twice.
    const bool copy = picture == Picture::Draw && session.screenIsNext;
    stepGame(*session.game, raw, copy ? Picture::Skip : picture);
    if (copy) std::memcpy(session.game->cellBuffer, session.screen, sizeof session.screen);
    if (session.ghost) stepGhost(*session.ghost);
    if (session.pace) stepGhost(*session.pace);
    session.screenIsNext = false;
    if (!session.watching) {
        const int64_t now = platform.now();
        recordFrame(session.recorder, session.game->startTick, input, now);
        if (session.kept.on) recordFrame(session.kept.recorder, session.game->startTick, input, now);
    }
    if (session.watcher != nullptr) session.watcher->frameDone(*session.game, input);
    if (viewerWatches(session)) noteSeekFacts(session);
    session.end = endTest(session);
    session.nextPicture = nextGamePicture(session);
}

void summarize(Session& session) {
    summarizePlayer(session.game->players[0], session.summary);
    GameSummary& summary = session.summary;
    summary.status[0] = 0;
    summary.ghost[0] = 0;
    summary.keys[0] = 0;
    summary.watching = session.watching && session.viewerKeys != nullptr;
    summary.paused = session.paused;
    summary.help = session.helpShown;
    summary.bestSectionCount = session.hasBest && !session.watching ? session.best.sectionCount : 0;
    for (int k = 0; k < summary.bestSectionCount; ++k) summary.bestSections[k] = session.best.sections[k];
    summary.paced = session.pace != nullptr;
    if (session.pace) {
        summary.paceLevel = session.pace->game.players[0].level;
        summary.paceClock = session.pace->game.players[0].clock;
    }
    if (viewerWatches(session))
        formatHeldKeys(session.game->players[0].heldButtons, summary.keys, sizeof summary.keys);
    if (session.ghost) {
        std::snprintf(summary.ghost, sizeof summary.ghost, "%s", session.ghost->name.c_str());
        summary.ghostLevel = session.ghost->game.players[0].level;
    }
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
    platform.present(session.ghost ? withGhost(*session.ghost, session.screen) : session.screen, session.summary);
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
    std::string replayPath;
    if (session.watching && (!keptGamePath(options.replayFile, env, replayPath, error) ||
                             !loadReplay(replayPath, session.replay, error)))
        return false;
    if (session.recording && !openRecording(session.recorder, options.recordFile, options.force, error)) return false;
    if (!loadBindings(options.configFile, session.bindings, error, env)) return false;
    session.seed = options.seed;
    if (session.watching && !session.seed) session.seed = session.replay.seed;
    if (session.watching) session.frames = options.frames;
    if (options.speed >= 0) session.speed = options.speed;
    session.from = options.from;
    session.viewer.speed = session.speed;
    if (!options.ghostFile.empty()) {
        session.ghost = std::make_unique<Ghost>();
        std::string path;
        if (!keptGamePath(options.ghostFile, env, path, error) || !loadReplay(path, session.ghost->replay, error))
            return false;
        const bool named = options.ghostFile == "best" || options.ghostFile == "last";
        session.ghost->name = named ? options.ghostFile : std::filesystem::path(path).stem().string();
    }
    std::string keepError;
    if (!session.watching && !setUpKeptGames(session.kept, options.noSave, env, keepError))
        session.keepProblem = keepError;
    if (!session.watching) loadPersonalBest(session, env);
    return true;
}

bool checkPlayArguments(const Options& options, std::string& error, EnvLookup env) {
    Replay replay;
    std::string replayPath;
    // Standard input ("-") is read once, by the session itself.
    if (!options.replayFile.empty() && options.replayFile != "-" &&
        (!keptGamePath(options.replayFile, env, replayPath, error) || !loadReplay(replayPath, replay, error)))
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
    std::string ghostPath;
    if (!options.ghostFile.empty() &&
        (!keptGamePath(options.ghostFile, env, ghostPath, error) || !loadReplay(ghostPath, replay, error)))
        return false;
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
    if (session.watching && session.from) {
        seekSession(session, *session.from);
        session.viewer.paused = true;
    }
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
    if (session.end == RunEnd::GameOver && !session.endWithGame)
        session.playAgain = showReport(platform, session.game->players[0]) &&
                            session.offerPlayAgain && !session.watching;
    // The terminal's viewer says how the replay ended, however it ended but by leaving.
    if (session.endWithGame && session.end != RunEnd::Running && session.end != RunEnd::Quit &&
        hasReportWorthShowing(*session.game))
        showReport(platform, session.game->players[0], replayCaption(session).c_str());
    if (session.end == RunEnd::Running) return RunEnd::Running;
    const bool another = session.playAgain;
    finishGame(session);
    if (!another) return session.end;
    beginGame(session, platform);
    return RunEnd::Running;
}

void seekSession(Session& session, const SeekTarget& target) {
    if (session.seekPoints.empty()) return;  // not a viewer's game
    Game& game = *session.game;
    // The last copy short of the target; the game as it stands when it is
    // short of the target and further on than that copy.
    const SeekPoint* from = &session.seekPoints[0];
    for (const SeekPoint& point : session.seekPoints) {
        if (reached(session, point.game, target)) break;
        from = &point;
    }
    if (reached(session, game, target) || from->game.loopCounter > game.loopCounter) {
        game = from->game;
        session.cursor = from->cursor;
        session.loop = from->loop;
    }
    while (!reached(session, game, target) && session.loop.running && game.loopCounter < lastReachableFrame(session))
        runUnseenFrame(session);
    session.screenIsNext = false;
    session.nextPicture = session.gamePictures != GamePictures::None ? Picture::Draw : Picture::Skip;
    session.end = endTest(session);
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

std::u16string replayCaption(const Session& session) {
    const std::string frame = std::to_string(session.game->loopCounter);
    std::string how;
    switch (session.end) {
    case RunEnd::GameOver: how = "topped out"; break;
    case RunEnd::Frames: how = "stopped at frame " + frame; break;
    case RunEnd::Quit: how = "left at frame " + frame; break;
    case RunEnd::Running:
    case RunEnd::Script:
        how = session.game->players[0].phase == PhaseEnding ? "game complete" : "end of the file";
        break;
    }
    const std::string text = "KOVA Replay: " + how;
    return std::u16string(text.begin(), text.end());
}

void printSessionGames(const Session& session, bool reports,
                       void (*printText)(const char16_t* caption, const char16_t* report)) {
    if (!session.keepProblem.empty()) printError(session.keepProblem);
    for (const GameOutcome& game : session.games) {
        for (const std::string& problem : game.problems) printError(problem);
        if (!reports) continue;
        if (!game.report.empty()) printText(game.caption.c_str(), game.report.c_str());
        if (!game.sectionsLine.empty()) std::printf("%s\n", game.sectionsLine.c_str());
        if (!game.bestLine.empty()) std::printf("%s\n", game.bestLine.c_str());
    }
}
