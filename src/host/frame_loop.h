// The frame loop: opens the platform, starts the game, then runs one frame
// every 1/60 s (wait for the frame, sample the input, present the last
// picture, step the game) until the game is over or the player quits.
// `running` and `stepMode` are the loop's own, never the game's.
#pragma once
#include <cstdint>

#include "game/game.h"
#include "host/platform.h"

enum class LoopEnd { Running, GameOver, Quit, Driver };

struct LoopState {
    bool running = false;    // cleared by Escape or a request to end
    bool stepMode = false;   // F3 on, F4 off: each key event runs one frame
    int64_t lastFrameTime = 0;
    Picture picture = Picture::Draw;  // Skip: frames nobody looks at
};

// Lets a driver (the headless runner, a recorder, a replay) watch each frame
// and end the loop.
class FrameObserver {
public:
    virtual ~FrameObserver() = default;
    // After the game's step, with the input the frame consumed.
    virtual void frameDone(const Game& game, const FrameInput& input) {
        (void)game;
        (void)input;
    }
    // Asked after the game's own end test; false ends the loop.
    virtual bool keepGoing(const Game& game) {
        (void)game;
        return true;
    }
};

// Waits until 1/60 s after the previous frame began; a late frame is not caught up.
void waitForFrame(Platform& platform, LoopState& loop);
// Escape quits, F3 and F4 switch frame stepping on and off.
void applyCommandKeys(const FrameInput& input, LoopState& loop);
// One iteration without the end test; returns the input the game consumed.
FrameInput runFrame(Platform& platform, Game& game, LoopState& loop);
// GameOver, Quit or Running.
LoopEnd endTest(const Game& game, const LoopState& loop);
// The whole run: open, the loop, the report on game over, close (also when
// an exception leaves the loop).
LoopEnd runGame(Platform& platform, Game& game, FrameObserver* observer, LoopState& loop);
