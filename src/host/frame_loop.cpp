#include "host/frame_loop.h"

#include "host/keys.h"

namespace {

constexpr int64_t SecondNs = 1'000'000'000;
constexpr int64_t FrameNs = SecondNs / 60;
// Polling the whole frame would hold a core at 100%: sleep until 0.2 ms
// before the frame is due, then poll the clock for the rest, so the frame is
// neither early nor late by a sleep's overshoot.
constexpr int64_t PollMarginNs = 200'000;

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
