// The browser page's run: a game played from the page's keys and recorded, or
// a replay watched. Called by the page's exported calls (web_exports.cpp),
// one tick per call; the page paces the ticks, so nothing here waits.
//
// - Every tick is the session's (host/session.h) on the web platform, the one
//   driver of every backend, so a page plays and replays exactly as the
//   terminal and the headless runner do. Nothing here steps the game.
// - The recording of a played game is kept in memory, fed frame by frame by
//   the session's frame watcher; it merges frames as the file recorder does
//   (extendRun), so the text is the one a terminal would have written.
// - A played game draws its picture every frame; a watched replay only in the
//   frames that can end it (a tick may run up to 1024 frames), which is the
//   picture a dump shows. The page's picture is the session's present either way.
// - The dump is the headless runner's JSON of the current state; a game still
//   going reports the end "frames", as a run stopped by --frames does.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/step/game.h"
#include "host/bindings.h"
#include "host/records.h"
#include "host/replay.h"
#include "host/run_end.h"
#include "host/session.h"
#include "host/web/web_platform.h"

// The game's input frame by frame, as the file recorder merges it.
struct WebRecording {
    uint32_t seed = 0;
    std::vector<ReplayRun> runs;  // room kept from the start: a long game never reallocates in play
    uint64_t frames = 0;
};

void startWebRecording(WebRecording& recording, uint32_t seed);
void recordWebFrame(WebRecording& recording, const FrameInput& input);
// The "kova-replay 1" text of everything recorded.
std::string webRecordingText(const WebRecording& recording);

// The session's frame watcher of a played game: a game's first frame starts
// its recording, every frame adds to it.
class WebRecorder final : public FrameWatcher {
public:
    void frameDone(const Game& game, const FrameInput& input) override;
    WebRecording recording;
};

struct WebSession {
    KeyBindings bindings = defaultBindings();
    WebPlatform platform{bindings};
    WebRecorder recorder;
    // The run going on, or the last one; one that never started before the first.
    std::unique_ptr<Session> run = std::make_unique<Session>();
};

// A game from `seed`, played from the page's keys and recorded; after a played
// game it is the session's next game. No ghost: a race before it is over.
void startWebGame(WebSession& web, uint32_t seed);
// A game as startWebGame starts it, raced against the replay `text` (the
// page's best kept game): the session's ghost, its well drawn in the second
// well of the picture presented and `name` in the panel's summary; the game,
// its recording and its dump are those of a game without one. False with a
// message when `text` is not a replay (nothing is started then).
bool startWebRace(WebSession& web, uint32_t seed, const std::string& text, const std::string& name,
                  std::string& error);
// Parses `text` and starts watching it from its own seed at 1x; false with a
// message (the run is left as it was).
bool startWebReplay(WebSession& web, const std::string& text, const std::string& name, std::string& error);
// The viewer's speed by name ("1/4" ... "16", "max", as --speed takes it);
// false when it names none.
bool setWebViewerSpeed(WebSession& web, std::string_view name);
// One tick of the session; how the run stands after it.
RunEnd tickWebSession(WebSession& web);
bool webFinished(const WebSession& web);
// How the run stands as the headless runner names it: a game going on is "frames".
RunEnd webRunEnd(const WebSession& web);
// The headless runner's --dump of the current state.
std::string webDump(const WebSession& web);
// The recording of the game played, or the replay watched.
std::string webSessionRecording(const WebSession& web);
// The index entry of the game (see records.h).
GameRecord webGameRecord(const WebSession& web, int64_t startMs, const std::string& file);
