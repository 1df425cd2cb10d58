// The Windows console: each Console call is the Win32 call of the same name,
// with the arguments the console host passes. Driven by the console host
// (console_host.h) under ConsolePlatform; set up and read by runWindows.
//
// What it adds to the plain calls:
// - sleepUntil: a high-resolution waitable timer where the system has one,
//   aimed early by the lateness it has shown; otherwise the timer resolution
//   is raised to 1 ms and Sleep(1) is used only while the deadline is further
//   away than one Sleep can overshoot. The rest is spun on the counter: it
//   never returns before the deadline and hardly after it.
// - The control routine: after a close, log-off or shut-down event it wakes a
//   frame waiting for input (frame stepping) and holds the system's kill back
//   until runWindows has given the console back (gameFinished), at most a few
//   seconds.
// - showReport: MessageBoxW, and a copy of the text for runWindows to print.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/platform.h"
#include "host/windows/console.h"
#include "host/report.h"

// The key events among console input records, key-down and key-up alike;
// records of other types are skipped. Returns the count written to `events`.
int keyEventsFromRecords(const INPUT_RECORD* records, int count, KeyEvent* events, int max);

// The routine registered with SetConsoleCtrlHandler; calls the game's handler.
BOOL WINAPI windowsControlRoutine(DWORD event);
// Registered by runWindows around a recording: a close, log-off or shut-down
// that comes after closeConsole still waits until the file is saved.
BOOL WINAPI windowsFinishRoutine(DWORD event);

class WindowsPlatform final : public Console {
public:
    // `seed`, when given, is what the first tickCount() answers.
    explicit WindowsPlatform(std::optional<uint32_t> seed);
    ~WindowsPlatform() override;
    WindowsPlatform(const WindowsPlatform&) = delete;
    WindowsPlatform& operator=(const WindowsPlatform&) = delete;

    // The console is given back: a control routine waiting for it may return.
    void gameFinished();
    bool hasHighResolutionTimer() const { return highResolution_; }
    bool hasReport() const { return reportLength_ > 0; }
    const char16_t* reportText() const { return report_; }

    void setTitle(const char16_t* title) override;
    ConsoleHandle standardOutput() override;
    ConsoleHandle standardInput() override;
    uint32_t inputMode(ConsoleHandle input) override;
    void setInputMode(ConsoleHandle input, uint32_t mode) override;
    ConsoleHandle createScreen() override;
    void setScreenSize(ConsoleHandle screen, int16_t cols, int16_t rows) override;
    void setCursor(ConsoleHandle screen, uint32_t size, bool visible) override;
    void setOutputMode(ConsoleHandle screen, uint32_t mode) override;
    bool present(ConsoleHandle screen, const Cell* cells, int16_t cols, int16_t rows) override;
    void activateScreen(ConsoleHandle screen) override;
    void setWindow(ConsoleHandle screen, int16_t left, int16_t top, int16_t right, int16_t bottom) override;
    void setControlHandler(ControlHandler handler, bool add) override;
    bool setWindowedMode(ConsoleHandle screen, int16_t& cols, int16_t& rows) override;

    uint64_t processAffinityMask() override;
    void pinThread(uint64_t mask) override;
    bool counterFrequency(int64_t& perSecond) override;
    int64_t counter() override;
    void sleepUntil(int64_t target) override;
    void sleepMs(uint32_t ms) override;
    uint32_t tickCount() override;

    bool keyDown(uint16_t virtualKey) override;
    int peekKeyEvents(ConsoleHandle input, KeyEvent* events, int max) override;
    int readKeyEvents(ConsoleHandle input, KeyEvent* events, int max) override;
    void flushKeyEvents(ConsoleHandle input) override;

    void showReport(const char16_t* text, const char16_t* caption) override;

private:
    static constexpr int EventBatch = MaxFrameEvents;

    void waitOnTimer(int64_t wakeAt);
    void sleepCoarsely(int64_t target);
    int takeEvents(ConsoleHandle input, KeyEvent* events, int max, bool remove);

    std::optional<uint32_t> seed_;
    bool seedUsed_ = false;

    int64_t frequency_ = 0;
    HANDLE timer_ = nullptr;
    bool highResolution_ = false;
    bool coarseSleep_ = false;  // Sleep wakes only on the system tick (about 15.6 ms)
    int64_t slack_ = 0;  // how early the timer is aimed, in counts (0.1 to 4 ms)

    CHAR_INFO picture_[ScreenCols * ScreenRows] = {};
    size_t reportLength_ = 0;
    char16_t report_[ReportBufferSize] = {};
};
