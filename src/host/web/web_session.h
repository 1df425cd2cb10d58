// One game in a browser page: played from the page's keys and recorded, or
// watched from a replay text. Called by the page's exported calls
// (web_exports.cpp), one frame per call; the page paces the frames, so nothing
// here waits or blocks.
//
// - A frame is the frame loop's own runFrame and end test on the web platform
//   (or on the replay platform over it while watching), so a page plays and
//   replays exactly as the terminal and the headless runner do.
// - The recording is kept in memory as runs of the replay format and written
//   as "kova-replay 1" text on demand; it merges frames as the file recorder
//   does, so the text is the one a terminal would have written.
// - The dump is the headless runner's JSON of the current state; a game still
//   going reports the end "frames", as a run stopped by --frames does.
// - A watched replay may skip pictures nobody sees, as the headless runner
//   does: the frame before a shown one, and the frames that can end the run,
//   always draw. A run that ends right after a frame without a picture shows
//   its last frame's picture, not a missing one.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/step/game.h"
#include "host/bindings.h"
#include "host/frame_loop.h"
#include "host/headless/runner.h"
#include "host/records.h"
#include "host/replay.h"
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

struct WebSession {
    KeyBindings bindings = defaultBindings();
    WebPlatform platform{bindings};
    Game game{};
    LoopState loop;
    LoopEnd end = LoopEnd::Quit;  // no game yet
    Picture lastPicture = Picture::Draw;  // of the frame before
    bool started = false;
    bool watching = false;
    Replay replay;
    std::optional<ReplayPlatform> viewer;  // over `platform`, while watching
    std::optional<ReplayCursor> ahead;  // the viewer's next frame, for choosing pictures
    WebRecording recording;
};

// A new game from `seed`, played from the page's keys and recorded.
void startWebGame(WebSession& session, uint32_t seed);
// Parses `text` and starts watching it from its own seed; false with a message
// (the session is left as it was).
bool startWebReplay(WebSession& session, const std::string& text, const std::string& name, std::string& error);
// One frame; `anyPicture` lets a watched frame skip its picture when the page
// will not show it. Returns how the run stands after the frame.
LoopEnd runWebFrame(WebSession& session, bool anyPicture = false);
bool webFinished(const WebSession& session);
// How the run stands as the headless runner names it.
RunEnd webRunEnd(const WebSession& session);
// The headless runner's --dump of the current state.
std::string webDump(const WebSession& session);
// The recording of the game played, or the replay watched.
std::string webSessionRecording(const WebSession& session);
// The index entry of the finished game (see records.h).
GameRecord webGameRecord(const WebSession& session, int64_t startMs, const std::string& file);
