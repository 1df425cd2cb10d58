// The frame's timing and command keys, shared by every backend: the wait for
// the next 1/60 s, the keys that quit and switch frame stepping, and a clock
// for backends that do not wait. `running` and `stepMode` are the loop's own,
// never the game's. The frames themselves are stepped by the session
// (host/session.h).
#pragma once
#include <cstdint>

#include "core/step/game.h"
#include "host/platform.h"

struct LoopState {
    bool running = false;    // cleared by Escape or a request to end
    bool stepMode = false;   // F3 on, F4 off: each key event runs one frame
    bool endRequested = false;  // the platform asked the game to end (a hang-up, a termination)
    int64_t lastFrameTime = 0;
};

// A clock for backends that do not wait (a replay run headless, the browser,
// which paces itself): every reading moves on by a whole frame, so a frame
// wait ends at its first look.
struct FrameStepClock {
    int64_t ns = 0;
    int64_t now() { return ns += 1'000'000'000 / 60 + 1; }
    void sleepUntil(int64_t target) {
        if (target > ns) ns = target;
    }
};

// Waits until 1/60 s after the previous frame began; a late frame is not caught up.
void waitForFrame(Platform& platform, LoopState& loop);
// Escape quits, F3 and F4 switch frame stepping on and off.
void applyCommandKeys(const FrameInput& input, LoopState& loop);
// Whether the coming frame can be the last of a replayed run, so its picture is
// the one a dump shows: the script's last frame, a frame whose input quits, or
// one where a piece is about to enter and can top player 0 out.
bool mayEndReplayedRun(const Game& game, const FrameInput& next, bool lastOfScript);
