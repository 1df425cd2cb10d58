// How a run ends: the one word every part of the program uses for it.
#pragma once
#include <cstdint>

// In the order the end is tested after each frame: the stack topped out, the
// player quit (Escape, or the platform asked to end), a watched replay ran
// out, or it reached the frames asked for.
enum class RunEnd : uint8_t { Running, GameOver, Quit, Script, Frames };

// "running", "gameover", "quit", "script", "frames".
constexpr const char* runEndName(RunEnd end) {
    switch (end) {
    case RunEnd::Running: return "running";
    case RunEnd::GameOver: return "gameover";
    case RunEnd::Quit: return "quit";
    case RunEnd::Script: return "script";
    case RunEnd::Frames: return "frames";
    }
    return "unknown";
}
