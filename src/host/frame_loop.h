// The frame loop: start-up, one iteration per frame, the end test.
#pragma once
#include <cstdint>

#include "host/console_host.h"

enum class LoopEnd { Running, GameOver, Quit, Driver };

// Lets a driver (the headless runner, a recorder) watch each frame and end the loop.
class FrameObserver {
public:
    virtual ~FrameObserver() = default;
    // After the actors have run, before the end test.
    virtual void frameDone() {}
    // Asked after the game's own end test; false ends the loop.
    virtual bool keepGoing() { return true; }
};

// openConsole, startTick, the two players; false when a quit came in during start-up.
bool startUp(ConsoleHost& host);
void waitForFrame(ConsoleHost& host);
// Steps 1 to 10 of one iteration.
void runFrame(ConsoleHost& host);
// Steps 5 to 10: the buttons, the clear and flush of the picture, both players, the actors.
void stepGame(const ConsoleHost& host);
// Step 11 without the report: GameOver, Quit or Running.
LoopEnd endTest();
// The whole run: start-up, the loop, the report on game over, closeConsole
// (also when an exception leaves the loop).
LoopEnd runGame(ConsoleHost& host, FrameObserver* observer);
