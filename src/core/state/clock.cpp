/*
 * Keeps a minutes:seconds:frames play clock at 60 frames a second in 8-bit fields: stepping it by
 * one frame, ordering two clocks, and subtracting one clock from another modulo an hour.
 */
#include "core/state/clock.h"

void clockStep(GameClock& clock) {
    clock.frames += 1;
    // Carries cascade in order within one call: 0:59:59 steps to 1:00:00 through both checks.
    if (clock.frames == 60) {
        clock.frames = 0;
        clock.seconds += 1;
    }
    if (clock.seconds == 60) {
        clock.seconds = 0;
        clock.minutes += 1;
    }
    if (clock.minutes == 60) clock.minutes = 0;
}

int clockAtMost(const GameClock& a, const GameClock& b) {
    if (a.minutes != b.minutes) return a.minutes < b.minutes;
    if (a.seconds != b.seconds) return a.seconds < b.seconds;
    return a.frames <= b.frames;
}

// Fields are 8-bit: a field that "goes below 0" wraps past 255, so the borrow
// test is done on signed copies before storing.
void clockDifference(const GameClock& a, const GameClock& b, GameClock& result) {
    int minutes = a.minutes, seconds = a.seconds, frames = a.frames;
    if (b.frames > frames) {
        frames += 60;
        if (--seconds < 0) {
            seconds += 60;
            if (--minutes < 0) minutes += 60;
        }
    }
    frames -= b.frames;
    if (b.seconds > seconds) {
        seconds += 60;
        if (--minutes < 0) minutes += 60;
    }
    seconds -= b.seconds;
    // Example: 0:10:00 minus 0:20:30 borrows twice and gives 59:49:30, half a second short of an
    // hour.
    if (b.minutes > minutes) minutes += 60;
    minutes -= b.minutes;
    result = {static_cast<uint8_t>(minutes), static_cast<uint8_t>(seconds), static_cast<uint8_t>(frames)};
}
