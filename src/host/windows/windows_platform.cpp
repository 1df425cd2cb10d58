#include "host/windows/windows_platform.h"

#include <timeapi.h>

#include <algorithm>
#include <atomic>

#include "core/state/player.h"

// Older SDKs lack the flag (Windows 10 1803 and later know it).
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

static_assert((MB_SYSTEMMODAL | MB_ICONINFORMATION) == 0x1040);

namespace {

constexpr DWORD WindowedMode = 2;  // CONSOLE_WINDOWED_MODE
// The system ends the process about 5 s after a close event.
constexpr DWORD CloseGraceMs = 4000;
// Sleep(1) lasts up to this long with the timer resolution raised to 1 ms,
// and up to a whole system tick without it.
constexpr int64_t FineSleepMargin100ns = 20'000;
constexpr int64_t CoarseSleepMargin100ns = 160'000;

// SetConsoleDisplayMode is not declared by every SDK: found at run time.
using SetDisplayModeCall = BOOL(WINAPI*)(HANDLE, DWORD, PCOORD);

HANDLE handleOf(ConsoleHandle handle) { return reinterpret_cast<HANDLE>(handle); }

// 0 stands for none, as the console host expects.
ConsoleHandle consoleHandle(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? 0 : reinterpret_cast<ConsoleHandle>(handle);
}

// Shared with the control routine, which runs on a thread of the system's.
std::atomic<ControlHandler> gameHandler{nullptr};
struct ControlEvents {
    HANDLE wake;  // a close came in: a frame waiting for input goes on
    HANDLE done;  // runWindows has given everything back
};
// Created once and kept for the process: the routine may still run while a platform goes away.
const ControlEvents& controlEvents() {
    static const ControlEvents events{CreateEventW(nullptr, TRUE, FALSE, nullptr),
                                      CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    return events;
}

bool endsTheProcess(DWORD event) {
    return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

// Counter counts in 100 ns units, without overflow for any span of a run.
int64_t toHundredNs(int64_t counts, int64_t frequency) {
    return counts / frequency * 10'000'000 + counts % frequency * 10'000'000 / frequency;
}

}  // namespace

int keyEventsFromRecords(const INPUT_RECORD* records, int count, KeyEvent* events, int max) {
    int written = 0;
    for (int i = 0; i < count && written < max; ++i) {
        if (records[i].EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        events[written++] = KeyEvent{key.wVirtualKeyCode, static_cast<uint8_t>(key.bKeyDown ? 1 : 0)};
    }
    return written;
}

BOOL WINAPI windowsControlRoutine(DWORD event) {
    ControlHandler handler = gameHandler.load();
    if (handler == nullptr) return FALSE;
    const BOOL handled = handler(event) != 0 ? TRUE : FALSE;
    if (endsTheProcess(event)) {
        // The process ends when this returns: let the frame finish and the
        // console (and a recording) be given back first.
        SetEvent(controlEvents().wake);
        WaitForSingleObject(controlEvents().done, CloseGraceMs);
    }
    return handled;
}

BOOL WINAPI windowsFinishRoutine(DWORD event) {
    if (endsTheProcess(event)) WaitForSingleObject(controlEvents().done, CloseGraceMs);
    return FALSE;
}

WindowsPlatform::WindowsPlatform(std::optional<uint32_t> seed) : seed_(seed) {
    ResetEvent(controlEvents().wake);
    ResetEvent(controlEvents().done);
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    highResolution_ = timer_ != nullptr;
    // Without one, Sleep is made as fine as the system allows.
    if (!highResolution_) coarseSleep_ = timeBeginPeriod(1) != TIMERR_NOERROR;
}

WindowsPlatform::~WindowsPlatform() {
    gameFinished();
    if (timer_ != nullptr) CloseHandle(timer_);
    if (!highResolution_ && !coarseSleep_) timeEndPeriod(1);
}

void WindowsPlatform::gameFinished() { SetEvent(controlEvents().done); }

// ---- The console ----

void WindowsPlatform::setTitle(const char16_t* title) {
    SetConsoleTitleW(reinterpret_cast<const wchar_t*>(title));
}

ConsoleHandle WindowsPlatform::standardOutput() { return consoleHandle(GetStdHandle(STD_OUTPUT_HANDLE)); }

ConsoleHandle WindowsPlatform::standardInput() { return consoleHandle(GetStdHandle(STD_INPUT_HANDLE)); }

uint32_t WindowsPlatform::inputMode(ConsoleHandle input) {
    DWORD mode = 0;
    GetConsoleMode(handleOf(input), &mode);
    return mode;
}

void WindowsPlatform::setInputMode(ConsoleHandle input, uint32_t mode) { SetConsoleMode(handleOf(input), mode); }

ConsoleHandle WindowsPlatform::createScreen() {
    return consoleHandle(CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                   CONSOLE_TEXTMODE_BUFFER, nullptr));
}

void WindowsPlatform::setScreenSize(ConsoleHandle screen, int16_t cols, int16_t rows) {
    HANDLE buffer = handleOf(screen);
    if (SetConsoleScreenBufferSize(buffer, COORD{cols, rows})) return;
    // A buffer is never smaller than its window (a console taller or wider
    // than the game): shrink the window into the new size, then try again.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(buffer, &info)) return;
    const SMALL_RECT window{0, 0, std::min<SHORT>(info.srWindow.Right - info.srWindow.Left, cols - 1),
                            std::min<SHORT>(info.srWindow.Bottom - info.srWindow.Top, rows - 1)};
    SetConsoleWindowInfo(buffer, TRUE, &window);
    SetConsoleScreenBufferSize(buffer, COORD{cols, rows});
}

void WindowsPlatform::setCursor(ConsoleHandle screen, uint32_t size, bool visible) {
    const CONSOLE_CURSOR_INFO info{size, visible ? TRUE : FALSE};
    SetConsoleCursorInfo(handleOf(screen), &info);
}

void WindowsPlatform::setOutputMode(ConsoleHandle screen, uint32_t mode) { SetConsoleMode(handleOf(screen), mode); }

bool WindowsPlatform::present(ConsoleHandle screen, const Cell* cells, int16_t cols, int16_t rows) {
    if (cols <= 0 || rows <= 0 || cols * rows > ScreenCols * ScreenRows) return false;
    for (int i = 0; i < cols * rows; ++i) {
        picture_[i].Char.UnicodeChar = static_cast<WCHAR>(cells[i].ch);
        picture_[i].Attributes = cells[i].attr;
    }
    SMALL_RECT region{0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(rows - 1)};
    return WriteConsoleOutputW(handleOf(screen), picture_, COORD{cols, rows}, COORD{0, 0}, &region) != FALSE;
}

void WindowsPlatform::activateScreen(ConsoleHandle screen) { SetConsoleActiveScreenBuffer(handleOf(screen)); }

void WindowsPlatform::setWindow(ConsoleHandle screen, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    const SMALL_RECT window{left, top, right, bottom};
    SetConsoleWindowInfo(handleOf(screen), TRUE, &window);
}

void WindowsPlatform::setControlHandler(ControlHandler handler, bool add) {
    if (add) gameHandler.store(handler);
    SetConsoleCtrlHandler(windowsControlRoutine, add ? TRUE : FALSE);
    if (!add) gameHandler.store(nullptr);
}

bool WindowsPlatform::setWindowedMode(ConsoleHandle screen, int16_t& cols, int16_t& rows) {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    FARPROC found = kernel != nullptr ? GetProcAddress(kernel, "SetConsoleDisplayMode") : nullptr;
    if (found == nullptr) return false;
    // Through void(*)(), the one cast between function types that says "any".
    auto setDisplayMode = reinterpret_cast<SetDisplayModeCall>(reinterpret_cast<void (*)()>(found));
    COORD size{cols, rows};
    if (!setDisplayMode(handleOf(screen), WindowedMode, &size)) return false;
    cols = size.X;
    rows = size.Y;
    return true;
}

// ---- Threads and time ----

uint64_t WindowsPlatform::processAffinityMask() {
    HANDLE process = GetCurrentProcess();
    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    const BOOL known = GetProcessAffinityMask(process, &processMask, &systemMask);
    CloseHandle(process);
    return known ? static_cast<uint64_t>(processMask) : 0;
}

void WindowsPlatform::pinThread(uint64_t mask) {
    HANDLE thread = GetCurrentThread();
    if (thread == INVALID_HANDLE_VALUE) return;
    SetThreadAffinityMask(thread, static_cast<DWORD_PTR>(mask));
    CloseHandle(thread);
}

// Also kept for sleepUntil, which is first used after the console is open.
bool WindowsPlatform::counterFrequency(int64_t& perSecond) {
    LARGE_INTEGER frequency{};
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return false;
    frequency_ = frequency.QuadPart;
    slack_ = frequency_ / 1000;
    perSecond = frequency_;
    return true;
}

int64_t WindowsPlatform::counter() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// Never returns before `target`, and hardly after it: the timer (or Sleep)
// is aimed early by as much as it has lately woken late, the rest is spun on
// the counter.
void WindowsPlatform::sleepUntil(int64_t target) {
    if (frequency_ <= 0) return;
    if (highResolution_) waitOnTimer(target - slack_);
    else sleepCoarsely(target);
    while (counter() < target) YieldProcessor();
}

// Wakes at `wakeAt` or somewhat after; learns how late the timer wakes.
void WindowsPlatform::waitOnTimer(int64_t wakeAt) {
    const int64_t left = wakeAt - counter();
    if (left <= 0) return;
    LARGE_INTEGER due{};
    due.QuadPart = -std::max<int64_t>(toHundredNs(left, frequency_), 1);  // negative: relative to now
    if (!SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) return;
    WaitForSingleObject(timer_, INFINITE);
    const int64_t late = counter() - wakeAt;
    // The largest lateness of late: up at once, down slowly.
    slack_ = std::clamp(std::max(late + late / 4, slack_ - slack_ / 32), frequency_ / 10'000, frequency_ / 250);
}

// Sleep(1) only while it cannot overshoot `target`.
void WindowsPlatform::sleepCoarsely(int64_t target) {
    const int64_t margin = coarseSleep_ ? CoarseSleepMargin100ns : FineSleepMargin100ns;
    while (toHundredNs(std::max<int64_t>(target - counter(), 0), frequency_) > margin) Sleep(1);
}

void WindowsPlatform::sleepMs(uint32_t ms) { Sleep(ms); }

uint32_t WindowsPlatform::tickCount() {
    if (seed_ && !seedUsed_) {
        seedUsed_ = true;
        return *seed_;
    }
    return GetTickCount();
}

// ---- The keyboard ----

bool WindowsPlatform::keyDown(uint16_t virtualKey) {
    return GetAsyncKeyState(virtualKey) < 0;  // most significant bit: down now
}

int WindowsPlatform::peekKeyEvents(ConsoleHandle input, KeyEvent* events, int max) {
    return takeEvents(input, events, max, false);
}

int WindowsPlatform::readKeyEvents(ConsoleHandle input, KeyEvent* events, int max) {
    // Waits for input, or for a close that ends the game.
    const HANDLE waits[2] = {handleOf(input), controlEvents().wake};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return 0;
    return takeEvents(input, events, max, true);
}

void WindowsPlatform::flushKeyEvents(ConsoleHandle input) { FlushConsoleInputBuffer(handleOf(input)); }

// The key events among the console's pending input records.
int WindowsPlatform::takeEvents(ConsoleHandle input, KeyEvent* events, int max, bool remove) {
    max = std::clamp(max, 0, EventBatch);
    INPUT_RECORD records[EventBatch];
    DWORD read = 0;
    BOOL ok = remove ? ReadConsoleInputW(handleOf(input), records, static_cast<DWORD>(max), &read)
                     : PeekConsoleInputW(handleOf(input), records, static_cast<DWORD>(max), &read);
    return ok ? keyEventsFromRecords(records, static_cast<int>(read), events, max) : 0;
}

// ---- The report ----

void WindowsPlatform::showReport(const char16_t* text, const char16_t* caption) {
    reportLength_ = 0;
    while (text[reportLength_] != 0 && reportLength_ + 1 < ReportBufferSize) {
        report_[reportLength_] = text[reportLength_];
        ++reportLength_;
    }
    report_[reportLength_] = 0;
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text), reinterpret_cast<const wchar_t*>(caption),
                MB_SYSTEMMODAL | MB_ICONINFORMATION);
}
