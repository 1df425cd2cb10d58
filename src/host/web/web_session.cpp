#include "host/web/web_session.h"

#include "host/headless/state_json.h"
#include "host/keys.h"

namespace {

// Runs of an hour of busy play; more only grows the list, between frames of a long game.
constexpr size_t RecordingRunsKept = 65536;

Platform& framePlatform(WebSession& session) {
    if (session.watching) return *session.viewer;
    return session.platform;
}

// Starts the run on `platform` as runGame does before its loop.
void openRun(WebSession& session, Platform& platform) {
    session.loop = LoopState{};
    session.loop.running = platform.open();
    startGame(session.game, platform.tickCount());
    session.end = session.loop.running ? LoopEnd::Running : LoopEnd::Quit;
    session.lastPicture = Picture::Draw;
    session.started = true;
}

// Whether a watched frame builds its picture: when asked, and in the frames
// that can be a run's last (its picture is the dump's screen).
Picture watchedPicture(const WebSession& session, bool anyPicture) {
    if (!anyPicture) return Picture::Draw;
    const bool lastOfScript = uint64_t{session.game.loopCounter} + 1 >= session.replay.totalFrames;
    ReplayCursor peek = *session.ahead;
    return mayEndReplayedRun(session.game, peek.next(), lastOfScript) ? Picture::Draw : Picture::Skip;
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
    // A frame with key events starts a run of its own: events belong to a run's first frame.
    if (!recording.runs.empty()) {
        ReplayRun& run = recording.runs.back();
        if (run.count < MaxReplayCount && input.eventCount == 0 && input.keys == run.input.keys) {
            ++run.count;
            return;
        }
    }
    recording.runs.push_back(ReplayRun{1, input});
}

std::string webRecordingText(const WebRecording& recording) {
    std::string text = formatReplayHeader(recording.seed);
    for (const ReplayRun& run : recording.runs) text += formatReplayRun(run);
    return text;
}

void startWebGame(WebSession& session, uint32_t seed) {
    session.watching = false;
    session.viewer.reset();
    session.ahead.reset();
    session.platform.setSeed(seed);
    openRun(session, session.platform);
    startWebRecording(session.recording, session.game.startTick);
}

bool startWebReplay(WebSession& session, const std::string& text, const std::string& name, std::string& error) {
    Replay replay;
    if (!parseReplay(text, name, replay, error)) return false;
    session.viewer.reset();
    session.replay = std::move(replay);
    session.watching = true;
    session.platform.setSeed(session.replay.seed);
    session.viewer.emplace(session.platform, session.replay, std::nullopt);
    session.ahead.emplace(session.replay);
    openRun(session, *session.viewer);
    return true;
}

LoopEnd runWebFrame(WebSession& session, bool anyPicture) {
    if (!session.started || session.end != LoopEnd::Running) return session.end;
    Platform& platform = framePlatform(session);
    const Picture before = session.lastPicture;
    session.loop.picture = session.watching ? watchedPicture(session, anyPicture) : Picture::Draw;
    session.lastPicture = session.loop.picture;
    const FrameInput input = runFrame(platform, session.game, session.loop);
    if (session.watching) session.ahead->next();
    else recordWebFrame(session.recording, input);
    session.end = endTest(session.game, session.loop);
    if (session.end == LoopEnd::GameOver) showReport(platform, session.game.players[0]);
    if (session.end == LoopEnd::Running && session.watching && !session.viewer->keepGoing(session.game))
        session.end = LoopEnd::Driver;
    if (session.end != LoopEnd::Running && before == Picture::Skip) platform.present(session.game.cellBuffer);
    return session.end;
}

bool webFinished(const WebSession& session) { return session.started && session.end != LoopEnd::Running; }

RunEnd webRunEnd(const WebSession& session) {
    switch (session.end) {
    case LoopEnd::GameOver:
    case LoopEnd::PlayAgain: return RunEnd::GameOver;
    case LoopEnd::Quit: return RunEnd::Quit;
    case LoopEnd::Driver: return RunEnd::Script;
    case LoopEnd::Running: break;
    }
    return RunEnd::Frames;
}

std::string webDump(const WebSession& session) {
    const WebPlatform& platform = session.platform;
    HeadlessResult result{webRunEnd(session), session.game.loopCounter, platform.hasReport(), {}, session.loop.stepMode};
    if (result.hasReport) result.report.assign(platform.reportText(), platform.reportLength());
    return dumpText(session.game, result);
}

std::string webSessionRecording(const WebSession& session) {
    if (!session.watching) return session.started ? webRecordingText(session.recording) : std::string();
    WebRecording replay;
    replay.seed = session.replay.seed;
    replay.runs = session.replay.runs;
    return webRecordingText(replay);
}

GameRecord webGameRecord(const WebSession& session, int64_t startMs, const std::string& file) {
    const PlayerState& player = session.game.players[0];
    return recordOfGame(player, endOfReplay(webRunEnd(session), player), session.game.loopCounter,
                        session.game.startTick, startMs, file);
}
