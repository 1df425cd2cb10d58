/*
 * Takes over a console through the Console interface and gives it back, samples the keyboard, and
 * converts between nanoseconds and counter counts. openConsole saves the input mode and the
 * previous output screen, then creates, blanks and activates an 80x50 screen of its own and
 * installs the control handler; closeConsole restores those in reverse. ConsolePlatform calls
 * these around the frame loop. consoleRunning is shared with the control handler's thread, and
 * sample() reads it as the quit flag.
 */
#include "host/windows/console_host.h"

#include "host/keys.h"

std::atomic<uint8_t> consoleRunning{0};

namespace {

constexpr int64_t SecondNs = 1'000'000'000;
constexpr int EventBatch = MaxFrameEvents;

// The main thread runs on the lowest-numbered processor the process may use.
void pinToFirstProcessor(Console& console) {
    uint64_t mask = console.processAffinityMask();
    if (mask == 0) return;
    // Keeps only the lowest set bit: mask 0b1100 gives 0b0100, processor 2.
    console.pinThread(mask & (~mask + 1));
}

}  // namespace

ConsoleHost& openConsole(ConsoleHost& host) {
    Console& console = *host.console;
    // Zeroed first so that closeConsole skips restoring any handle that was never obtained.
    host.previousOutput = host.input = host.screen = 0;
    host.hasPerfCounter = 0;
    host.perfFrequency = 0;
    host.savedInputMode = 0;

    console.setTitle(ConsoleTitle);
    pinToFirstProcessor(console);
    int64_t frequency = 0;
    host.hasPerfCounter = console.counterFrequency(frequency) ? 1 : 0;
    if (host.hasPerfCounter) host.perfFrequency = frequency;
    host.previousOutput = console.standardOutput();
    host.input = console.standardInput();
    host.savedInputMode = console.inputMode(host.input);
    console.setInputMode(host.input, 0);
    host.screen = console.createScreen();
    host.screenSize = {80, 50};
    console.setScreenSize(host.screen, 80, 50);
    for (Cell& cell : host.blank) cell = Cell{0, 0};
    host.cursorInfo = {100, false};
    console.setCursor(host.screen, host.cursorInfo.dwSize, host.cursorInfo.bVisible);
    console.setOutputMode(host.screen, 0);
    // The blank frame is written before activateScreen, so the new screen is never shown with
    // unwritten cells.
    presentFrame(host, host.blank);
    console.activateScreen(host.screen);
    console.setWindow(host.screen, 0, 0, 79, 49);
    console.setControlHandler(consoleControlHandler, true);
    console.setWindowedMode(host.screen, host.screenSize.X, host.screenSize.Y);
    // open() reports success by reading this; a close event that arrives later clears it again.
    consoleRunning = 1;
    return host;
}

void closeConsole(ConsoleHost& host) {
    Console& console = *host.console;
    console.setControlHandler(consoleControlHandler, false);
    if (host.input != 0) console.setInputMode(host.input, host.savedInputMode);
    if (host.previousOutput != 0) console.activateScreen(host.previousOutput);
}

bool presentFrame(ConsoleHost& host, const CellBuffer& cells) {
    host.screenSize = {80, 50};
    return host.console->present(host.screen, cells, 80, 50);
}

// Runs on another thread: one atomic store, nothing else.
int consoleControlHandler(uint32_t event) {
    switch (event) {
    case ControlEvent::Close: consoleRunning = 0; return 1;
    case ControlEvent::Logoff:
    // Returns 0, so the event is reported as not handled.
    case ControlEvent::Shutdown: consoleRunning = 0; return 0;
    default: return 1;  // Ctrl+C, Ctrl+Break and the rest: the game goes on
    }
}

FrameInput sampleInput(ConsoleHost& host, bool waitForEvent) {
    Console& console = *host.console;
    FrameInput input{};
    input.keys = buttonsDown(*host.bindings, [&](uint16_t key) { return console.keyDown(key); });
    if (host.input == 0) return input;

    KeyEvent events[EventBatch];
    // Records beyond EventBatch in one frame are not read, and the flush below discards them.
    int count = waitForEvent ? console.readKeyEvents(host.input, events, EventBatch)
                             : console.peekKeyEvents(host.input, events, EventBatch);
    // Key-up events count as much as key-down ones.
    for (int i = 0; i < count; ++i)
        if (isCommandKey(events[i].virtualKey)) input.events[input.eventCount++] = events[i].virtualKey;
    // Clears what peek left behind, so the same records are not counted again next frame.
    console.flushKeyEvents(host.input);
    return input;
}

bool ConsolePlatform::open() {
    openConsole(host_);
    opened_ = true;
    return consoleRunning == 1;
}

void ConsolePlatform::close() {
    if (!opened_) return;
    opened_ = false;
    closeConsole(host_);
}

FrameSample ConsolePlatform::sample(bool waitForEvent) {
    FrameSample sample{sampleInput(host_, waitForEvent), false, false, 0};
    sample.quit = consoleRunning == 0;
    return sample;
}

// Without a high-resolution counter the clock is the millisecond tick count.
int64_t ConsolePlatform::now() {
    // Milliseconds times 1'000'000 gives nanoseconds.
    if (!host_.hasPerfCounter) return int64_t{host_.console->tickCount()} * 1'000'000;
    const int64_t counts = host_.console->counter();
    const int64_t f = host_.perfFrequency;
    // Splitting into whole seconds keeps counts*1e9 from overflowing. With f=10'000'000 and
    // counts=25'000'000, this gives 2*1e9 + 5'000'000*1e9/1e7 = 2'500'000'000 ns.
    return counts / f * SecondNs + counts % f * SecondNs / f;
}

void ConsolePlatform::sleepUntil(int64_t ns) {
    if (!host_.hasPerfCounter) {
        host_.console->sleepMs(10);  // the coarse wait of a console without a counter
        return;
    }
    const int64_t f = host_.perfFrequency;
    // This is the inverse, nanoseconds to counts. With ns=1'500'000'000 and f=10'000'000, it gives
    // 10'000'000 + 500'000'000*1e7/1e9 = 15'000'000 counts.
    host_.console->sleepUntil(ns / SecondNs * f + ns % SecondNs * f / SecondNs);
}
