#include "host/web/web_session.h"

#include "host/headless/state_json.h"

namespace {

// Runs of an hour of busy play; more only grows the list, between frames of a long game.
constexpr size_t RecordingRunsKept = 65536;

// A run on the page's platform: the viewer's keys are the page's, nothing is
// kept in files (the page keeps its games itself).
std::unique_ptr<Session> newRun(WebSession& web) {
    auto run = std::make_unique<Session>();
    run->viewerKeys = &web.platform;
    return run;
}

}  // namespace

void startWebRecording(WebRecording& recording, uint32_t seed) {
    recording.seed = seed;
    recording.runs.clear();
    recording.runs.reserve(RecordingRunsKept);
    recording.frames = 0;
}

void recordWebFrame(WebRecording& recording, const FrameInput& input) {
    ++recording.frames;
    if (recording.runs.empty() || !extendRun(recording.runs.back(), input)) recording.runs.push_back(ReplayRun{1, input});
}

std::string webRecordingText(const WebRecording& recording) {
    std::string text = formatReplayHeader(recording.seed);
    for (const ReplayRun& run : recording.runs) text += formatReplayRun(run);
    return text;
}

void WebRecorder::frameDone(const Game& game, const FrameInput& input) {
    if (game.loopCounter == 1) startWebRecording(recording, game.startTick);
    recordWebFrame(recording, input);
}

namespace {

// A played game from `seed`, with `ghost` (or none) beside it.
void startPlayed(WebSession& web, uint32_t seed, std::unique_ptr<Ghost> ghost) {
    web.platform.setSeed(seed);
    if (web.run->started && !web.run->watching) {
        web.platform.forgetReport();
        web.platform.dropKeyEvents();  // the key-up of the Escape that left the last game, say
        web.run->ghost = std::move(ghost);  // the next game begins it
        startNextGame(*web.run, web.platform);
        return;
    }
    web.run = newRun(web);
    web.run->seed = seed;
    web.run->gamePictures = GamePictures::Shown;
    web.run->watcher = &web.recorder;
    web.run->ghost = std::move(ghost);
    startSession(*web.run, web.platform);
}

}  // namespace

void startWebGame(WebSession& web, uint32_t seed) { startPlayed(web, seed, nullptr); }

bool startWebRace(WebSession& web, uint32_t seed, const std::string& text, const std::string& name,
                  std::string& error) {
    auto ghost = std::make_unique<Ghost>();
    if (!parseReplay(text, name, ghost->replay, error)) return false;
    ghost->name = name;
    startPlayed(web, seed, std::move(ghost));
    return true;
}

bool startWebReplay(WebSession& web, const std::string& text, const std::string& name, std::string& error) {
    std::unique_ptr<Session> run = newRun(web);
    if (!parseReplay(text, name, run->replay, error)) return false;
    run->watching = true;
    run->offerPlayAgain = false;
    run->seed = run->replay.seed;
    // Pictures of the game's own only where a dump may read them: a tick runs many frames.
    run->gamePictures = GamePictures::DumpOnly;
    web.run = std::move(run);
    web.platform.setSeed(web.run->replay.seed);
    startSession(*web.run, web.platform);
    return true;
}

bool setWebViewerSpeed(WebSession& web, std::string_view name) {
    const int speed = parseViewerSpeed(name);
    if (speed < 0) return false;
    web.run->viewer.speed = speed;
    web.run->viewer.ticksWaited = 0;
    return true;
}

RunEnd tickWebSession(WebSession& web) { return stepSession(*web.run, web.platform); }

bool webFinished(const WebSession& web) { return web.run->started && web.run->end != RunEnd::Running; }

RunEnd webRunEnd(const WebSession& web) { return web.run->end == RunEnd::Running ? RunEnd::Frames : web.run->end; }

std::string webDump(const WebSession& web) {
    const WebPlatform& platform = web.platform;
    HeadlessResult result{webRunEnd(web), web.run->game->loopCounter, platform.hasReport(), {}, web.run->loop.stepMode,
                          web.run->stepped};
    if (result.hasReport) result.report.assign(platform.reportText(), platform.reportLength());
    return dumpText(*web.run->game, result);
}

std::string webSessionRecording(const WebSession& web) {
    const Session& run = *web.run;
    if (!run.started) return std::string();
    if (!run.watching && run.game->loopCounter == 0) return formatReplayHeader(run.game->startTick);
    if (!run.watching) return webRecordingText(web.recorder.recording);
    WebRecording replay;
    replay.seed = run.replay.seed;
    replay.runs = run.replay.runs;
    return webRecordingText(replay);
}

GameRecord webGameRecord(const WebSession& web, int64_t startMs, const std::string& file) {
    const Game& game = *web.run->game;
    const PlayerState& player = game.players[0];
    GameRecord record = recordOfGame(player, webRunEnd(web), game.loopCounter, game.startTick, startMs, file);
    record.marks |= web.run->kept.marks;
    return record;
}
