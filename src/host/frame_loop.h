// The frame loop: opens the platform, starts the game, then runs one tick
// every 1/60 s (wait for the tick, then the tick's frames: sample the input,
// present the last picture, step the game) until the game is over or the
// player quits. `running` and `stepMode` are the loop's own, never the game's.
//
// - A tick runs one frame in play. A driver (the replay viewer) may ask for
//   none (paused, or between the frames of a slow speed: the last picture is
//   presented again) or for several (faster): then only the first frame
//   presents and only the last draws, so every picture shown is a whole frame's.
// - playGame runs one game on an open platform, so several games can follow
//   one another on one screen; runGame is open, one game, close.
#pragma once
#include <cstdint>

#include "game/game.h"
#include "host/platform.h"

// PlayAgain: the game is over and the player asked for another from the report.
enum class LoopEnd { Running, GameOver, Quit, Driver, PlayAgain };

struct LoopState {
    bool running = false;    // cleared by Escape or a request to end
    bool stepMode = false;   // F3 on, F4 off: each key event runs one frame
    bool endRequested = false;  // the platform asked the game to end (a hang-up, a termination)
    int64_t lastFrameTime = 0;
    Picture picture = Picture::Draw;  // Skip: frames nobody looks at
};

// Lets a driver (the headless runner, a recorder, a replay) watch each frame
// and end the loop.
class FrameObserver {
public:
    virtual ~FrameObserver() = default;
    // Asked once per tick, after the wait: how many frames the tick runs.
    virtual int framesThisTick() { return 1; }
    // After the game's step, with the input the frame consumed.
    virtual void frameDone(const Game& game, const FrameInput& input) {
        (void)game;
        (void)input;
    }
    // Asked after the game's own end test (also after a tick without frames); false ends the loop.
    virtual bool keepGoing(const Game& game) {
        (void)game;
        return true;
    }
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
// One iteration without the end test; returns the input the game consumed.
FrameInput runFrame(Platform& platform, Game& game, LoopState& loop);
// GameOver, Quit or Running.
LoopEnd endTest(const Game& game, const LoopState& loop);
// One game on an open platform: start it (a new startTick), run its ticks, the
// report on game over. GameOver, PlayAgain, Quit or Driver.
LoopEnd playGame(Platform& platform, Game& game, FrameObserver* observer, LoopState& loop);
// The whole run: open, one game, close (also when an exception leaves the loop).
LoopEnd runGame(Platform& platform, Game& game, FrameObserver* observer, LoopState& loop);
