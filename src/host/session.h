// What playing in a terminal or a console shares between the backends: the
// replay or recording asked for on the command line, the seed the game starts
// from, the frame input a recording keeps, and the feed of a replay.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/frame_loop.h"
#include "host/headless/runner.h"
#include "host/options.h"
#include "host/platform.h"
#include "host/recorder.h"
#include "host/replay.h"

// Exit code of a run refused before the start.
constexpr int ExitRefused = 2;

struct Session {
    Replay replay;
    ReplayRecorder recorder;
    bool watching = false;   // --replay
    bool recording = false;  // --record
    std::optional<uint32_t> seed;  // --seed, else the replay's own
};

// Loads the --replay file and opens the --record file; false with a message.
bool openSession(const Options& options, Session& session, std::string& error);
// "kova: MESSAGE" on standard error.
void printError(const std::string& message);

// runGame that turns an exception into exit code 1 with its message; 0 otherwise.
int runGameGuarded(ConsoleHost& host, FrameObserver* observer, std::string& error);

// A frame as a recording keeps it: the held keys and the command key events.
FrameInput recordedInput(uint8_t rawButtons, const KeyEvent* events, int count);

// --replay: hands the backend each frame's input in turn; ends the loop at the
// end of the file (or after --frames), as the headless runner does.
class ReplayFeed final : public FrameObserver {
public:
    using Sink = std::function<void(const FrameInput&)>;
    ReplayFeed(const Replay& replay, std::optional<uint64_t> frames, Sink sink);
    // Gives the first frame its input, before the loop starts.
    void start() { sink_(cursor_.next()); }
    bool keepGoing() override;

private:
    const Replay& replay_;
    ReplayCursor cursor_;
    std::optional<uint64_t> frames_;
    Sink sink_;
};
