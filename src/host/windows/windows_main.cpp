#include "host/windows/windows_main.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <exception>
#include <string>

#include "game/globals.h"
#include "host/frame_loop.h"
#include "host/headless/runner.h"
#include "host/replay.h"
#include "host/report.h"
#include "host/recorder.h"
#include "host/windows/windows_platform.h"

namespace {

constexpr int UsageError = 2;

void printError(const std::string& message) { std::fprintf(stderr, "kova: %s\n", message.c_str()); }

// The game draws into the console and reads its keys there.
bool checkConsole(std::string& error) {
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) {
        error = "standard input must be a console (kova --headless FILE runs without one)";
        return false;
    }
    return true;
}

int64_t counterNs(int64_t counts, int64_t frequency) {
    return counts / frequency * 1'000'000'000 + counts % frequency * 1'000'000'000 / frequency;
}

// --record: every frame's held keys and the key events the game acts on.
class RecordingObserver final : public FrameObserver {
public:
    RecordingObserver(const ConsoleHost& host, WindowsPlatform& platform, ReplayRecorder& recorder)
        : host_(host), platform_(platform), recorder_(recorder) {}

    void frameDone() override {
        FrameInput input{host_.rawButtons[0], 0, {}};
        for (int i = 0; i < platform_.lastEventCount(); ++i) {
            const uint16_t key = platform_.lastEvents()[i].virtualKey;
            const bool command = key == Vk::Escape || key == Vk::F3 || key == Vk::F4;
            if (command && input.eventCount < MaxFrameEvents) input.events[input.eventCount++] = key;
        }
        int64_t frequency = 1;
        platform_.counterFrequency(frequency);
        recordFrame(recorder_, startTick, input, counterNs(platform_.counter(), frequency));
    }

private:
    const ConsoleHost& host_;
    WindowsPlatform& platform_;
    ReplayRecorder& recorder_;
};

// --replay: feeds the file's frames in real time, as the headless runner does.
class ReplayFeed final : public FrameObserver {
public:
    ReplayFeed(const Replay& replay, const Options& options, WindowsPlatform& platform)
        : replay_(replay), cursor_(replay), frames_(options.frames), platform_(platform) {}

    void start() { platform_.setReplayInput(cursor_.next()); }

    bool keepGoing() override {
        if (loopCounter >= (frames_ ? *frames_ : replay_.totalFrames)) return false;
        platform_.setReplayInput(cursor_.next());
        return true;
    }

private:
    const Replay& replay_;
    ReplayCursor cursor_;
    std::optional<uint64_t> frames_;
    WindowsPlatform& platform_;
};

ReplayRecorder* crashRecorder = nullptr;
LONG WINAPI rescueOnCrash(EXCEPTION_POINTERS*) {
    if (crashRecorder != nullptr) rescueRecording(*crashRecorder);
    return EXCEPTION_CONTINUE_SEARCH;
}

// Another process (the shell that started the game) shares the console, so
// it stays open after the game; started from Explorer, it closes with it.
bool consoleStaysOpen() {
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) > 1;
}

// The report once the console is given back, where someone can still read it.
void printReport(const char16_t* text) {
    std::u16string lines = std::u16string(ReportCaption) + u"\n" + text + u"\n";
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode)) {
        if (!consoleStaysOpen()) return;
        DWORD written = 0;
        WriteConsoleW(out, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
        return;
    }
    const wchar_t* wide = reinterpret_cast<const wchar_t*>(lines.data());
    const int wideLength = static_cast<int>(lines.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, utf8.data(), bytes, nullptr, nullptr);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

}  // namespace

void setUpWindowsStreams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

int runWindows(const Options& options) {
    std::string error;
    Replay replay;
    ReplayRecorder recorder;
    const bool watching = !options.replayFile.empty();
    const bool recording = !options.recordFile.empty();
    if (!checkConsole(error) || (watching && !loadReplay(options.replayFile, replay, error)) ||
        (recording && !openRecording(recorder, options.recordFile, options.force, error))) {
        printError(error);
        return UsageError;
    }
    std::optional<uint32_t> seed = options.seed;
    if (watching && !seed) seed = replay.seed;

    resetGame();
    if (recording) {
        crashRecorder = &recorder;
        SetUnhandledExceptionFilter(rescueOnCrash);
        SetConsoleCtrlHandler(windowsFinishRoutine, TRUE);
    }
    int code = 0;
    std::u16string report;
    {
        WindowsPlatform platform(seed);
        ConsoleHost host{};
        host.platform = &platform;
        RecordingObserver recorderObserver(host, platform, recorder);
        ReplayFeed feed(replay, options, platform);
        FrameObserver* observer = recording ? static_cast<FrameObserver*>(&recorderObserver) : nullptr;
        if (watching) {
            observer = &feed;
            feed.start();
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
        crashRecorder = nullptr;
        std::string recordError;
        if (recording && !finishRecording(recorder, startTick, recordError)) {
            printError(recordError);
            code = 1;
        }
        if (platform.hasReport()) report = platform.reportText();
        platform.gameFinished();  // a close event waiting for this may now end the process
    }
    if (recording) SetConsoleCtrlHandler(windowsFinishRoutine, FALSE);
    if (code == 1 && !error.empty()) printError(error);
    if (!report.empty() && running == 1) printReport(report.c_str());
    std::fflush(stdout);
    return code;
}
