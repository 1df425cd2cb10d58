#include "host/terminal/terminal.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "game/globals.h"
#include "host/frame_loop.h"
#include "host/headless/runner.h"
#include "host/replay.h"
#include "host/recorder.h"
#include "host/terminal/terminal_platform.h"
#include "host/terminal/terminal_signals.h"

// Last: term.h defines short lower-case macros.
#include <curses.h>
#include <term.h>

namespace {

constexpr int UsageError = 2;

void printError(const std::string& message) { std::fprintf(stderr, "kova: %s\n", message.c_str()); }

// Everything that can be refused is checked before the terminal is touched.
bool checkTerminal(std::string& error) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        error = "standard input and output must be a terminal (kova --headless FILE runs without one)";
        return false;
    }
    const char* type = getenv("TERM");
    const std::string name = type != nullptr ? type : "";
    int status = 0;
    if (name.empty() || setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
        error = name.empty() ? "TERM is not set" : "unknown terminal type '" + name + "'";
        return false;
    }
    char* move = tigetstr("cup");
    const bool addressable = move != nullptr && move != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    if (!addressable) {
        error = "terminal type '" + name + "' cannot place the cursor";
        return false;
    }
    return true;
}

// --record: every frame's held keys and the key events the game acts on.
class RecordingObserver final : public FrameObserver {
public:
    RecordingObserver(const ConsoleHost& host, TerminalPlatform& platform, ReplayRecorder& recorder)
        : host_(host), platform_(platform), recorder_(recorder) {}

    void frameDone() override {
        FrameInput input{host_.rawButtons[0], 0, {}};
        for (const KeyEvent& event : platform_.lastEvents()) {
            bool command = event.virtualKey == Vk::Escape || event.virtualKey == Vk::F3 || event.virtualKey == Vk::F4;
            if (command && input.eventCount < MaxFrameEvents) input.events[input.eventCount++] = event.virtualKey;
        }
        recordFrame(recorder_, startTick, input, platform_.counter());
    }

private:
    const ConsoleHost& host_;
    TerminalPlatform& platform_;
    ReplayRecorder& recorder_;
};

// --replay: feeds the file's frames in real time, as the headless runner does.
class ReplayFeed final : public FrameObserver {
public:
    ReplayFeed(const Replay& replay, const Options& options, TerminalPlatform& platform)
        : replay_(replay), cursor_(replay), frames_(options.frames), platform_(platform) {}

    // Frames past the end of the file hold no keys.
    FrameInput nextInput() { return cursor_.next(); }

    bool keepGoing() override {
        if (loopCounter >= (frames_ ? *frames_ : replay_.totalFrames)) return false;
        platform_.setReplayInput(nextInput());
        return true;
    }

private:
    const Replay& replay_;
    ReplayCursor cursor_;
    std::optional<uint64_t> frames_;
    TerminalPlatform& platform_;
};

ReplayRecorder* crashRecorder = nullptr;
void rescueCrashRecording() {
    if (crashRecorder != nullptr) rescueRecording(*crashRecorder);
}

}  // namespace

int runTerminal(const Options& options) {
    std::string error;
    Replay replay;
    ReplayRecorder recorder;
    const bool watching = !options.replayFile.empty();
    const bool recording = !options.recordFile.empty();
    if (!checkTerminal(error) || (watching && !loadReplay(options.replayFile, replay, error)) ||
        (recording && !openRecording(recorder, options.recordFile, options.force, error))) {
        printError(error);
        return UsageError;
    }
    std::optional<uint32_t> seed = options.seed;
    if (watching && !seed) seed = replay.seed;

    resetGame();
    installTerminalSignals();
    if (recording) {
        crashRecorder = &recorder;
        setFatalHook(rescueCrashRecording);
    }
    int code = 0;
    std::string report;
    bool gone = false;
    {
        TerminalPlatform platform(seed);
        ConsoleHost host{};
        host.platform = &platform;
        RecordingObserver recorderObserver(host, platform, recorder);
        ReplayFeed feed(replay, options, platform);
        FrameObserver* observer = recording ? static_cast<FrameObserver*>(&recorderObserver) : nullptr;
        if (watching) {
            observer = &feed;
            platform.setReplayInput(feed.nextInput());
        }
        try {
            runGame(host, observer);
        } catch (const std::exception& e) {
            error = e.what();
            code = 1;
        } catch (...) {
            error = "unexpected failure";
            code = 1;
        }
        platform.restoreTerminal();
        if (platform.hasReport()) report = platform.reportText();
        gone = platform.terminalGone();
    }
    setFatalHook(nullptr);
    crashRecorder = nullptr;
    std::string recordError;
    if (recording && !finishRecording(recorder, startTick, recordError)) {
        printError(recordError);
        code = 1;
    }
    const int64_t event = terminationEvent();
    const bool terminated = event >= 0 || gone;
    if (code == 0 && terminated) code = 128 + (event == ControlEvent::Shutdown ? SIGTERM : SIGHUP);
    removeTerminalSignals();
    if (code == 1 && !error.empty()) printError(error);
    // The result stays in the scrollback once the game's screen is gone.
    if (!report.empty() && !terminated) std::fputs(report.c_str(), stdout);
    std::fflush(stdout);
    return code;
}
