// What playing in a terminal or a console shares between the backends: the
// replay or recording asked for on the command line, the seed the game starts
// from, the recorder that keeps each frame's input, every game kept, the
// games played one after another, and the replay viewer that takes the
// keyboard's place while watching.
//
// - One platform stays open for all the games of a run: "play again" from the
//   report starts the next game on the same screen, as a new start of the
//   program would (a new startTick, the intro).
// - Each game is its own recording and its own index entry; what the shell
//   shows afterwards (each report, a personal best) is kept per game.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/bindings.h"
#include "host/frame_loop.h"
#include "host/kept_games.h"
#include "host/options.h"
#include "host/platform.h"
#include "host/recorder.h"
#include "host/replay.h"
#include "host/replay_viewer.h"

// Exit code of a run refused before the start.
constexpr int ExitRefused = 2;

// One game of the run, for the shell once the terminal or console is back.
struct GameOutcome {
    LoopEnd end = LoopEnd::Quit;
    std::u16string report;  // the game-over report's text when it was shown
    std::string bestLine;  // a personal best set by the game
    std::vector<std::string> problems;  // recordings not saved whole, games not kept
};

struct Session {
    Replay replay;
    ReplayRecorder recorder;  // --record: the run's first game
    KeptGames kept;  // every game, unless --no-save
    bool watching = false;   // --replay
    bool recording = false;  // --record
    std::optional<uint32_t> seed;  // --seed, else the replay's own
    KeyBindings bindings;  // kova.conf or --config
    int speed = NormalSpeed;  // --speed: the viewer's first speed
    std::string keepProblem;  // why games are not kept, when they cannot be
    std::vector<GameOutcome> games;  // the games played, first first
};

// Checks what the command line names (the replay and its format, the record
// target, the key bindings) before a terminal or console is needed; false with
// a message. openSession checks them again, as it opens them.
bool checkPlayArguments(const Options& options, std::string& error);

// Loads the --replay file, opens the --record file and finds the games
// folder (`env`: the environment); false with a message.
bool openSession(const Options& options, Session& session, std::string& error, EnvLookup env = systemEnv);
// "kova: MESSAGE" on standard error.
void printError(const std::string& message);

// runGame that turns an exception into exit code 1 with its message; 0 otherwise.
int runGameGuarded(Platform& platform, Game& game, FrameObserver* observer, LoopState& loop, std::string& error);
// The session's games on the backend's platform `live`: watched from the
// replay (with the viewer's keys from `viewer`, when the backend has them),
// or played, recorded and kept, one game after another while the player asks
// for another. 0, or 1 with a message when an exception ended the run;
// `session.games` has each game's outcome.
int playSession(Session& session, std::optional<uint64_t> frames, Platform& live, Game& game, LoopState& loop,
                std::string& error, ViewerHost* viewer = nullptr);
// Nothing was played (the platform refused to start): the --record file, which
// holds no frame, is removed.
void discardSessionRecordings(Session& session);
// Whether a recording of the run was not saved whole (the exit code is then 1).
bool sessionFailed(const Session& session);
// The crash path: the recordings of the game being played, as far as they go.
// Async-signal-safe.
void rescueSessionRecordings(Session& session);

// Every frame's input as the game consumed it, into the recordings that are open.
class RecordingObserver final : public FrameObserver {
public:
    RecordingObserver(Platform& platform, ReplayRecorder& recorder, ReplayRecorder* kept = nullptr)
        : platform_(platform), recorder_(recorder), kept_(kept) {}
    void frameDone(const Game& game, const FrameInput& input) override;

private:
    Platform& platform_;
    ReplayRecorder& recorder_;
    ReplayRecorder* kept_;
};

// --replay: the replay's frames take the keyboard's place; the live platform
// still shows the game and keeps the time. With a ViewerHost it is the
// viewer: Space pauses, '.' steps, '+' and '-' change the speed, Escape (or a
// request to end) leaves, and none of these is game input. Without one, an
// Escape typed on the live platform leaves. The loop ends at the end of the
// file, or after --frames.
class ReplayPlatform final : public Platform, public FrameObserver {
public:
    ReplayPlatform(Platform& live, const Replay& replay, std::optional<uint64_t> frames, ViewerHost* host = nullptr,
                   int speed = NormalSpeed)
        : live_(live), replay_(replay), cursor_(replay), frames_(frames), host_(host) {
        viewer_.speed = speed;
    }

    bool open() override { return live_.open(); }
    void close() override { live_.close(); }
    FrameSample sample(bool waitForEvent) override;
    void present(const CellBuffer& cells) override { live_.present(cells); }
    int64_t now() override { return live_.now(); }
    void sleepUntil(int64_t ns) override { live_.sleepUntil(ns); }
    uint32_t tickCount() override { return live_.tickCount(); }
    // Watching offers no other game.
    AfterReport report(const char16_t* text, const char16_t* caption) override {
        live_.report(text, caption);
        return AfterReport::Leave;
    }

    int framesThisTick() override;
    bool keepGoing(const Game& game) override;

    const ViewerState& viewer() const { return viewer_; }
    // "frame N / M  SPEEDx", as the panel shows it.
    const char* status() const { return status_; }

private:
    uint64_t lastFrame() const { return frames_ ? *frames_ : replay_.totalFrames; }

    Platform& live_;
    const Replay& replay_;
    ReplayCursor cursor_;
    std::optional<uint64_t> frames_;
    ViewerHost* host_;
    ViewerState viewer_{};
    bool quit_ = false;  // the live platform asked to end
    uint64_t framesRun_ = 0;
    char status_[64] = {};
};
