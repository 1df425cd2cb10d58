// The console calls of the Windows backend, one for each console function the
// console host uses, so the host's order of calls can be tested with a fake
// (tests/host/windows/). WindowsPlatform implements them with the Win32 calls
// of the same names; ConsolePlatform turns them into the frame loop's platform.
#pragma once
#include <cstdint>

#include "host/keys.h"
#include "core/render/cells.h"

// An opaque handle the platform hands out; 0 means none.
using ConsoleHandle = std::uintptr_t;

// A console key event: a key went down or up.
struct KeyEvent {
    uint16_t virtualKey;
    uint8_t keyDown;
};

// Control events delivered to the control handler.
namespace ControlEvent {
constexpr uint32_t CtrlC = 0;
constexpr uint32_t CtrlBreak = 1;
constexpr uint32_t Close = 2;
constexpr uint32_t Logoff = 5;
constexpr uint32_t Shutdown = 6;
}  // namespace ControlEvent

// Returns non-zero when the event was handled.
using ControlHandler = int (*)(uint32_t event);

class Console {
public:
    virtual ~Console() = default;

    // The console: title, handles, modes, the game's own screen.
    virtual void setTitle(const char16_t* title) = 0;
    virtual ConsoleHandle standardOutput() = 0;
    virtual ConsoleHandle standardInput() = 0;
    virtual uint32_t inputMode(ConsoleHandle input) = 0;
    virtual void setInputMode(ConsoleHandle input, uint32_t mode) = 0;
    virtual ConsoleHandle createScreen() = 0;
    virtual void setScreenSize(ConsoleHandle screen, int16_t cols, int16_t rows) = 0;
    virtual void setCursor(ConsoleHandle screen, uint32_t size, bool visible) = 0;
    virtual void setOutputMode(ConsoleHandle screen, uint32_t mode) = 0;
    // Shows cols x rows cells, row-major, unchanged.
    virtual bool present(ConsoleHandle screen, const Cell* cells, int16_t cols, int16_t rows) = 0;
    virtual void activateScreen(ConsoleHandle screen) = 0;
    virtual void setWindow(ConsoleHandle screen, int16_t left, int16_t top, int16_t right, int16_t bottom) = 0;
    virtual void setControlHandler(ControlHandler handler, bool add) = 0;
    // Asks for a windowed display; may write the resulting size back.
    virtual bool setWindowedMode(ConsoleHandle screen, int16_t& cols, int16_t& rows) = 0;

    // Threads and time.
    // The processors the process may run on; 0 when unknown.
    virtual uint64_t processAffinityMask() = 0;
    virtual void pinThread(uint64_t mask) = 0;
    // False when there is no high-resolution counter.
    virtual bool counterFrequency(int64_t& perSecond) = 0;
    virtual int64_t counter() = 0;
    // Sleeps until the counter reaches `target` (returns at once if it has).
    virtual void sleepUntil(int64_t target) = 0;
    virtual void sleepMs(uint32_t ms) = 0;
    virtual uint32_t tickCount() = 0;

    // The keyboard.
    // Whether the key is down now.
    virtual bool keyDown(uint16_t virtualKey) = 0;
    // Copies up to `max` pending key events without removing them; returns the count.
    virtual int peekKeyEvents(ConsoleHandle input, KeyEvent* events, int max) = 0;
    // Waits until at least one event is pending, then removes and returns up to `max`.
    virtual int readKeyEvents(ConsoleHandle input, KeyEvent* events, int max) = 0;
    virtual void flushKeyEvents(ConsoleHandle input) = 0;

    // The blocking game-over report box.
    virtual void showReport(const char16_t* text, const char16_t* caption) = 0;
};
