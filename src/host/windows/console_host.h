// The console host: takes over the console for the game and gives it back.
#pragma once
#include <cstdint>

#include "host/platform.h"

struct ConsoleHost {
    ConsoleHandle previousOutput;
    ConsoleHandle input;
    ConsoleHandle screen;
    uint8_t hasPerfCounter;
    int64_t perfFrequency;
    int64_t lastFrameTime;
    uint32_t savedInputMode;
    struct {
        int16_t X;
        int16_t Y;
    } screenSize;
    struct {
        uint32_t dwSize;
        bool bVisible;
    } cursorInfo;
    uint8_t rawButtons[2];
    Platform* platform;  // the backend in use; set before openConsole
};

extern const char16_t ConsoleTitle[];

ConsoleHost& openConsole(ConsoleHost& host);
void closeConsole(ConsoleHost& host);
bool presentFrame(ConsoleHost& host);
int consoleControlHandler(uint32_t event);
