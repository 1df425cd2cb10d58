#include "host/windows/windows_main.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "game/globals.h"
#include "host/frame_loop.h"
#include "host/report.h"
#include "host/session.h"
#include "host/windows/windows_platform.h"

namespace {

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
        FrameInput input = recordedInput(host_.rawButtons[0], platform_.lastEvents(), platform_.lastEventCount());
        int64_t frequency = 1;
        platform_.counterFrequency(frequency);
        recordFrame(recorder_, startTick, input, counterNs(platform_.counter(), frequency));
    }

private:
    const ConsoleHost& host_;
    WindowsPlatform& platform_;
    ReplayRecorder& recorder_;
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
    Session session;
    if (!checkConsole(error) || !openSession(options, session, error)) {
        printError(error);
        return ExitRefused;
    }
    ReplayRecorder& recorder = session.recorder;
    const bool recording = session.recording;

    resetGame();
    if (recording) {
        crashRecorder = &recorder;
        SetUnhandledExceptionFilter(rescueOnCrash);
        SetConsoleCtrlHandler(windowsFinishRoutine, TRUE);
    }
    int code = 0;
    std::u16string report;
    {
        WindowsPlatform platform(session.seed);
        ConsoleHost host{};
        host.platform = &platform;
        RecordingObserver recorderObserver(host, platform, recorder);
        ReplayFeed feed(session.replay, options.frames, [&platform](const FrameInput& input) {
            platform.setReplayInput(input);
        });
        FrameObserver* observer = recording ? static_cast<FrameObserver*>(&recorderObserver) : nullptr;
        if (session.watching) {
            observer = &feed;
            feed.start();
        }
        code = runGameGuarded(host, observer, error);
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
