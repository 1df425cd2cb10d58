// Play time: minutes, seconds and frames of 1/60 s.
#pragma once
#include <cstdint>

struct GameClock {
    uint8_t minutes;
    uint8_t seconds;
    uint8_t frames;
};

// Counts the clock up by one frame; 59:59:59 wraps to 0:00:00.
void clockStep(GameClock& clock);
// 1 when a is not later than b.
int clockAtMost(const GameClock& a, const GameClock& b);
// a - b modulo 60 minutes, with 8-bit borrows.
void clockDifference(const GameClock& a, const GameClock& b, GameClock& result);
// The clock as a frame count.
inline uint32_t clockFrames(const GameClock& c) { return (c.minutes * 60u + c.seconds) * 60u + c.frames; }
