// How a headless run ended: what the runner returns and the JSON reports.
#pragma once
#include <cstdint>
#include <string>

// How a run ended, in the order the end is tested.
enum class RunEnd { GameOver, Quit, Script, Frames };

// "gameover", "quit", "script", "frames".
constexpr const char* runEndName(RunEnd end) {
    switch (end) {
    case RunEnd::GameOver: return "gameover";
    case RunEnd::Quit: return "quit";
    case RunEnd::Script: return "script";
    case RunEnd::Frames: return "frames";
    }
    return "unknown";
}

struct HeadlessResult {
    RunEnd end;
    uint32_t frames;  // loopCounter at the end
    bool hasReport;
    std::u16string report;  // the game-over report text
    bool stepMode;  // frame stepping was on at the end
};
