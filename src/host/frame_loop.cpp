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

// One frame of a tick: sample, command keys, present (the tick's first frame
// only), step.
FrameInput frame(Platform& platform, Game& game, LoopState& loop, bool present, Picture picture) {
    const FrameSample sample = platform.sample(loop.stepMode);
    if (sample.quit) {
        loop.running = false;
        loop.endRequested = true;
    }
    applyCommandKeys(sample.input, loop);
    if (present) platform.present(game.cellBuffer);
    const ButtonBits raw[2] = {sample.input.keys, 0};
    stepGame(game, raw, picture);
    return sample.input;
}

// The frames of one tick, each followed by the end test; the tick's end.
LoopEnd runTick(Platform& platform, Game& game, FrameObserver* observer, LoopState& loop) {
    const int frames = observer ? observer->framesThisTick() : 1;
    // No frame: the last picture again (a resize or a stop may have spoiled it).
    if (frames <= 0) platform.present(game.cellBuffer);
    for (int i = 0; i < frames; ++i) {
        // Frames whose picture nobody sees skip drawing; the last one draws
        // from the whole draw queue, so what it shows is exact.
        const Picture picture = i + 1 < frames ? Picture::Skip : loop.picture;
        const FrameInput input = frame(platform, game, loop, i == 0, picture);
        if (observer) observer->frameDone(game, input);
        const LoopEnd end = endTest(game, loop);
        if (end != LoopEnd::Running) return end;
        if (observer && !observer->keepGoing(game)) return LoopEnd::Driver;
    }
    if (frames <= 0 && observer && !observer->keepGoing(game)) return LoopEnd::Driver;
    return LoopEnd::Running;
}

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

bool mayEndReplayedRun(const Game& game, const FrameInput& next, bool lastOfScript) {
    if (lastOfScript || mayTopOut(game)) return true;
    for (int i = 0; i < next.eventCount; ++i)
        if (next.events[i] == Vk::Escape) return true;
    return false;
}

FrameInput runFrame(Platform& platform, Game& game, LoopState& loop) {
    waitForFrame(platform, loop);
    return frame(platform, game, loop, true, loop.picture);
}

LoopEnd endTest(const Game& game, const LoopState& loop) {
    if (gameOver(game)) return LoopEnd::GameOver;
    return loop.running ? LoopEnd::Running : LoopEnd::Quit;
}

LoopEnd playGame(Platform& platform, Game& game, FrameObserver* observer, LoopState& loop) {
    startGame(game, platform.tickCount());
    LoopEnd end = loop.running ? LoopEnd::Running : LoopEnd::Quit;
    while (end == LoopEnd::Running) {
        waitForFrame(platform, loop);
        end = runTick(platform, game, observer, loop);
    }
    if (end == LoopEnd::GameOver && showReport(platform, game.players[0]) == AfterReport::PlayAgain)
        end = LoopEnd::PlayAgain;
    return end;
}

LoopEnd runGame(Platform& platform, Game& game, FrameObserver* observer, LoopState& loop) {
    CloseGuard guard{platform};
    loop.running = platform.open();
    return playGame(platform, game, observer, loop);
}
