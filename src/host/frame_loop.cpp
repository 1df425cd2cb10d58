#include "host/frame_loop.h"

#include "host/keys.h"
#include "host/report.h"

namespace {

constexpr int64_t SecondNs = 1'000'000'000;
constexpr int64_t FrameNs = SecondNs / 60;
// Polling the whole frame would hold a core at 100%: sleep until 0.2 ms
// before the frame is due, then poll the clock for the rest, so the frame is
// neither early nor late by a sleep's overshoot.
constexpr int64_t PollMarginNs = 200'000;

// Gives the platform back if the loop is left by an exception.
struct CloseGuard {
    Platform& platform;
    ~CloseGuard() { platform.close(); }
};

}  // namespace

void waitForFrame(Platform& platform, LoopState& loop) {
    int64_t now = platform.now();
    while ((now - loop.lastFrameTime) * 60 < SecondNs) {
        const int64_t wakeAt = loop.lastFrameTime + FrameNs - PollMarginNs;
        if (wakeAt > now) platform.sleepUntil(wakeAt);
        now = platform.now();
    }
    loop.lastFrameTime = now;
}

void applyCommandKeys(const FrameInput& input, LoopState& loop) {
    // Key-up events count as much as key-down ones.
    for (int i = 0; i < input.eventCount; ++i) {
        switch (input.events[i]) {
        case Vk::Escape: loop.running = false; break;
        case Vk::F3: loop.stepMode = true; break;
        case Vk::F4: loop.stepMode = false; break;
        default: break;
        }
    }
}

FrameInput runFrame(Platform& platform, Game& game, LoopState& loop) {
    waitForFrame(platform, loop);
    const FrameSample sample = platform.sample(loop.stepMode);
    if (sample.quit) loop.running = false;
    applyCommandKeys(sample.input, loop);
    platform.present(game.cellBuffer);
    const ButtonBits raw[2] = {sample.input.keys, 0};
    stepGame(game, raw, loop.picture);
    return sample.input;
}

LoopEnd endTest(const Game& game, const LoopState& loop) {
    if (gameOver(game)) return LoopEnd::GameOver;
    return loop.running ? LoopEnd::Running : LoopEnd::Quit;
}

LoopEnd runGame(Platform& platform, Game& game, FrameObserver* observer, LoopState& loop) {
    CloseGuard guard{platform};
    loop.running = platform.open();
    startGame(game, platform.tickCount());
    LoopEnd end = loop.running ? LoopEnd::Running : LoopEnd::Quit;
    while (end == LoopEnd::Running) {
        const FrameInput input = runFrame(platform, game, loop);
        if (observer) observer->frameDone(game, input);
        end = endTest(game, loop);
        if (end == LoopEnd::GameOver) showReport(platform, game.players[0]);
        if (end == LoopEnd::Running && observer && !observer->keepGoing(game)) end = LoopEnd::Driver;
    }
    return end;
}
