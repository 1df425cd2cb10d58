// What playing in a terminal or a console shares between the backends: the
// replay or recording asked for on the command line, the seed the game starts
// from, the recorder that keeps each frame's input, and the replay that takes
// the keyboard's place while watching.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "host/bindings.h"
#include "host/frame_loop.h"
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
    KeyBindings bindings;  // kova.conf or --config
};

// Checks what the command line names (the replay and its format, the record
// target, the key bindings) before a terminal or console is needed; false with
// a message. openSession checks them again, as it opens them.
bool checkPlayArguments(const Options& options, std::string& error);

// Loads the --replay file and opens the --record file; false with a message.
bool openSession(const Options& options, Session& session, std::string& error);
// "kova: MESSAGE" on standard error.
void printError(const std::string& message);

// runGame that turns an exception into exit code 1 with its message; 0 otherwise.
int runGameGuarded(Platform& platform, Game& game, FrameObserver* observer, LoopState& loop, std::string& error);
// The session's game on the backend's platform `live`: watched from the
// replay, or played and recorded; runGameGuarded's result.
int playSession(Session& session, std::optional<uint64_t> frames, Platform& live, Game& game, LoopState& loop,
                std::string& error);

// --record: every frame's input as the game consumed it.
class RecordingObserver final : public FrameObserver {
public:
    RecordingObserver(Platform& platform, ReplayRecorder& recorder) : platform_(platform), recorder_(recorder) {}
    void frameDone(const Game& game, const FrameInput& input) override;

private:
    Platform& platform_;
    ReplayRecorder& recorder_;
};

// --replay: the replay's frames take the keyboard's place; the live platform
// still shows the game, keeps the time, and an Escape typed there (or a
// request to end) leaves. The loop ends at the end of the file, or after --frames.
class ReplayPlatform final : public Platform, public FrameObserver {
public:
    ReplayPlatform(Platform& live, const Replay& replay, std::optional<uint64_t> frames)
        : live_(live), replay_(replay), cursor_(replay), frames_(frames) {}

    bool open() override { return live_.open(); }
    void close() override { live_.close(); }
    FrameSample sample(bool waitForEvent) override;
    void present(const CellBuffer& cells) override { live_.present(cells); }
    int64_t now() override { return live_.now(); }
    void sleepUntil(int64_t ns) override { live_.sleepUntil(ns); }
    uint32_t tickCount() override { return live_.tickCount(); }
    void report(const char16_t* text, const char16_t* caption) override { live_.report(text, caption); }

    bool keepGoing(const Game& game) override;

private:
    Platform& live_;
    const Replay& replay_;
    ReplayCursor cursor_;
    std::optional<uint64_t> frames_;
};
