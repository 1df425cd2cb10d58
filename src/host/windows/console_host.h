// The console host of the Windows backend: takes over the console for the
// game and gives it back, in the order and with the values the game has
// always used (a screen buffer of its own of 80x50, the cursor hidden, the
// control handler, the main thread pinned to its first processor), and
// samples the keyboard each frame. Written over the Console calls, so the
// order is tested with a fake on any system.
//
// ConsolePlatform is the frame loop's platform on top of it.
#pragma once
#include <atomic>
#include <cstdint>

#include "host/bindings.h"
#include "host/platform.h"
#include "host/windows/console.h"

struct ConsoleHost {
    ConsoleHandle previousOutput;
    ConsoleHandle input;
    ConsoleHandle screen;
    uint8_t hasPerfCounter;
    int64_t perfFrequency;
    uint32_t savedInputMode;
    struct {
        int16_t X;
        int16_t Y;
    } screenSize;
    struct {
        uint32_t dwSize;
        bool bVisible;
    } cursorInfo;
    CellBuffer blank;  // what the first present shows
    Console* console;  // set before openConsole
    const KeyBindings* bindings;  // the keys of the buttons; set before sampleInput
};

// Cleared by a close, log-off or shut-down event (on the console's own thread).
extern std::atomic<uint8_t> consoleRunning;

ConsoleHost& openConsole(ConsoleHost& host);
void closeConsole(ConsoleHost& host);
bool presentFrame(ConsoleHost& host, const CellBuffer& cells);
int consoleControlHandler(uint32_t event);
// The polled keys and the command key events of one frame; with
// `waitForEvent` it blocks until the console has a key event.
FrameInput sampleInput(ConsoleHost& host, bool waitForEvent);

class ConsolePlatform final : public Platform {
public:
    ConsolePlatform(Console& console, const KeyBindings& bindings) {
        host_.console = &console;
        host_.bindings = &bindings;
    }

    const ConsoleHost& host() const { return host_; }

    bool open() override;
    void close() override;
    FrameSample sample(bool waitForEvent) override;
    void present(const CellBuffer& cells, const GameSummary&) override { presentFrame(host_, cells); }
    int64_t now() override;
    void sleepUntil(int64_t ns) override;
    uint32_t tickCount() override { return host_.console->tickCount(); }
    // A message box cannot offer another game.
    bool report(const char16_t* text, const char16_t* caption) override {
        host_.console->showReport(text, caption);
        return false;
    }

private:
    ConsoleHost host_{};
    bool opened_ = false;
};
