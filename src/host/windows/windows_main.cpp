#include "host/windows/windows_main.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/frame_loop.h"
#include "host/report.h"
#include "host/session.h"
#include "host/windows/console_host.h"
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

LONG WINAPI rescueOnCrash(EXCEPTION_POINTERS*) {
    rescueCrashSession();
    return EXCEPTION_CONTINUE_SEARCH;
}

// Another process (the shell that started the game) shares the console, so
// it stays open after the game; started from Explorer, it closes with it.
bool consoleStaysOpen() {
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) > 1;
}

// The report once the console is given back, where someone can still read it.
void printReport(const char16_t* caption, const char16_t* text) {
    std::u16string lines = std::u16string(caption) + u"\n" + text + u"\n";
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
    const auto owned = std::make_unique<Session>();  // the game value is large for a stack
    Session& session = *owned;
    if (!checkConsole(error) || !openSession(options, session, error)) {
        printError(error);
        return ExitRefused;
    }
    // Playing records every game (and --record its file): a close event waits until they are saved.
    const bool recording = session.recording || session.kept.on;
    setCrashSession(&session);
    SetUnhandledExceptionFilter(rescueOnCrash);
    if (recording) SetConsoleCtrlHandler(windowsFinishRoutine, TRUE);
    int code = 0;
    {
        WindowsPlatform windows(session.seed);
        ConsolePlatform console(windows, session.bindings);
        // The recordings are finished and indexed game by game inside the session.
        code = runSession(session, console, error);
        setCrashSession(nullptr);
        windows.gameFinished();  // a close event waiting for this may now end the process
    }
    if (recording) SetConsoleCtrlHandler(windowsFinishRoutine, FALSE);
    if (sessionFailed(session)) code = 1;
    if (code == 1 && !error.empty()) printError(error);
    printSessionGames(session, consoleRunning == 1, printReport);
    std::fflush(stdout);
    return code;
}
