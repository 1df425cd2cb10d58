#include "host/console_host.h"

#include <cstring>

#include "game/globals.h"

const char16_t ConsoleTitle[] = u"KOVA Console \"20G Master Mode\"";

namespace {

// The main thread runs on the lowest-numbered processor the process may use.
void pinToFirstProcessor(Platform& platform) {
    uint64_t mask = platform.processAffinityMask();
    if (mask == 0) return;
    platform.pinThread(mask & (~mask + 1));
}

}  // namespace

ConsoleHost& openConsole(ConsoleHost& host) {
    Platform& platform = *host.platform;
    host.previousOutput = host.input = host.screen = 0;
    host.hasPerfCounter = 0;
    host.perfFrequency = 0;
    host.lastFrameTime = 0;
    host.savedInputMode = 0;
    host.rawButtons[0] = host.rawButtons[1] = 0;

    platform.setTitle(ConsoleTitle);
    pinToFirstProcessor(platform);
    int64_t frequency = 0;
    host.hasPerfCounter = platform.counterFrequency(frequency) ? 1 : 0;
    if (host.hasPerfCounter) host.perfFrequency = frequency;
    host.previousOutput = platform.standardOutput();
    host.input = platform.standardInput();
    host.savedInputMode = platform.inputMode(host.input);
    platform.setInputMode(host.input, 0);
    host.screen = platform.createScreen();
    host.screenSize = {80, 50};
    platform.setScreenSize(host.screen, 80, 50);
    std::memset(CellBuffer, 0, sizeof CellBuffer);
    host.cursorInfo = {100, false};
    platform.setCursor(host.screen, host.cursorInfo.dwSize, host.cursorInfo.bVisible);
    platform.setOutputMode(host.screen, 0);
    presentFrame(host);
    platform.activateScreen(host.screen);
    platform.setWindow(host.screen, 0, 0, 79, 49);
    platform.setControlHandler(consoleControlHandler, true);
    platform.setWindowedMode(host.screen, host.screenSize.X, host.screenSize.Y);
    running = 1;
    return host;
}

void closeConsole(ConsoleHost& host) {
    Platform& platform = *host.platform;
    platform.setControlHandler(consoleControlHandler, false);
    if (host.input != 0) platform.setInputMode(host.input, host.savedInputMode);
    if (host.previousOutput != 0) platform.activateScreen(host.previousOutput);
}

bool presentFrame(ConsoleHost& host) {
    host.screenSize = {80, 50};
    return host.platform->present(host.screen, CellBuffer, 80, 50);
}

// Runs on another thread (or in a signal handler): one atomic store, nothing else.
int consoleControlHandler(uint32_t event) {
    switch (event) {
        case ControlEvent::Close: running = 0; return 1;
        case ControlEvent::Logoff:
        case ControlEvent::Shutdown: running = 0; return 0;
        default: return 1;  // Ctrl+C, Ctrl+Break and the rest: the game goes on
    }
}
