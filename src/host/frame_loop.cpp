#include "host/frame_loop.h"

#include "fx/effects.h"
#include "game/globals.h"
#include "game/lifecycle.h"
#include "host/input.h"
#include "host/report.h"
#include "render/cells.h"
#include "render/queue.h"
#include "render/view.h"

namespace {

constexpr uint16_t Player0Mode = 0x22;
constexpr uint16_t Player1Mode = 0x242;
constexpr uint32_t InitialState = 0x10000010;

void setUpPlayers(Platform& platform) {
    startTick = platform.tickCount();
    PlayerState tmpl{};
    copyPlayer(players[0], createPlayer(tmpl, &players[1], 0, Player0Mode, InitialState));
    tmpl = PlayerState{};
    copyPlayer(players[1], createPlayer(tmpl, &players[0], 1, Player1Mode, InitialState));
    // Player 0 is rebuilt by its restart in the first frame and starts the intro.
    players[0].state |= StateFlags::RestartRequest | StateFlags::RestartIntro | StateFlags::Started;
}

// Gives the console back if the loop is left by an exception.
struct CloseGuard {
    ConsoleHost& host;
    bool armed = true;
    ~CloseGuard() {
        if (armed) closeConsole(host);
    }
};

}  // namespace

bool startUp(ConsoleHost& host) {
    openConsole(host);
    setUpPlayers(*host.platform);
    return running == 1;
}

void waitForFrame(ConsoleHost& host) {
    Platform& platform = *host.platform;
    if (!host.hasPerfCounter) {
        platform.sleepMs(10);
        return;
    }
    const int64_t frequency = host.perfFrequency;
    const int64_t frame = frequency / 60;
    const int64_t pollMargin = frequency / 5000;  // 0.2 ms
    int64_t now = platform.counter();
    while (static_cast<double>(now - host.lastFrameTime) / static_cast<double>(frequency) * 60.0 < 1.0) {
        // Polling the whole frame would hold a core at 100%: sleep until 0.2 ms
        // before the frame is due, then poll the counter for the rest, so the
        // frame is neither early nor late by a sleep's overshoot.
        int64_t wakeAt = host.lastFrameTime + frame - pollMargin;
        if (wakeAt > now) platform.sleepUntil(wakeAt);
        now = platform.counter();
    }
    host.lastFrameTime = now;
}

void runFrame(ConsoleHost& host) {
    waitForFrame(host);
    loopCounter += 1;
    sampleInput(host);
    presentFrame(host);
    stepGame(host);
}

void stepGame(const ConsoleHost& host) {
    deriveButtons(host);
    clearCellBuffer();
    flushDrawQueue();
    for (PlayerState& player : players) {
        updatePlayer(player);
        drawPlayerView(player);
    }
    runActors();
}

LoopEnd endTest() {
    if (players[0].state & StateFlags::GameOver) return LoopEnd::GameOver;
    return running == 1 ? LoopEnd::Running : LoopEnd::Quit;
}

LoopEnd runGame(ConsoleHost& host, FrameObserver* observer) {
    openConsole(host);
    CloseGuard guard{host};
    setUpPlayers(*host.platform);
    LoopEnd end = running == 1 ? LoopEnd::Running : LoopEnd::Quit;
    while (end == LoopEnd::Running) {
        runFrame(host);
        if (observer) observer->frameDone();
        end = endTest();
        if (end == LoopEnd::GameOver) showReport(host, players[0]);
        if (end == LoopEnd::Running && observer && !observer->keepGoing()) end = LoopEnd::Driver;
    }
    guard.armed = false;
    closeConsole(host);
    return end;
}
