// The terminal backend's clock: monotonic nanoseconds, absolute sleeps, and
// the thread set up for pacing (its first processor, a fine timer slack).
// Called by the terminal platform's now/sleepUntil and by the keys' waits.
#pragma once
#include <cstdint>

int64_t monotonicNs();
// Sleeps until `target` on the monotonic clock; returns at once when it has passed.
void sleepUntilNs(int64_t target);
// The calling thread runs on the lowest-numbered processor it may use, and
// its sleeps wake within a microsecond of their deadline (Linux).
void pinForPacing();
