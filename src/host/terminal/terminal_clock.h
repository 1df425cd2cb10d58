// The terminal backend's clock: monotonic nanoseconds, absolute sleeps, and
// the thread set up for pacing (the processor it started on, a fine timer slack).
// Called by the terminal platform's now/sleepUntil and by the keys' waits.
#pragma once
#include <cstdint>

int64_t monotonicNs();
// Sleeps until `target` on the monotonic clock; returns at once when it has passed.
void sleepUntilNs(int64_t target);
// The calling thread stays on the processor it runs on now (no migrations
// in the middle of a frame wait), and its sleeps wake within a microsecond of
// their deadline (Linux).
void pinForPacing();
#ifdef __linux__
#include <sched.h>
// The processor to stay on: the current one where it is allowed, else the
// first allowed; -1 when none is.
int pacingProcessor(const cpu_set_t& allowed, int current);
#endif
