/*
 * Provides the monotonic time and absolute-deadline sleeps used for frame pacing, and on Linux a
 * fine timer slack and a pin to one processor. On Linux the sleep is one absolute clock_nanosleep;
 * elsewhere the span left is recomputed after each nanosleep.
 */
#include "host/terminal/terminal_clock.h"

#include <time.h>
#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#endif

#include <cerrno>

int64_t monotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void sleepUntilNs(int64_t target) {
#ifdef __linux__
    timespec until{static_cast<time_t>(target / 1'000'000'000), static_cast<long>(target % 1'000'000'000)};
    // clock_nanosleep returns the error rather than setting errno; after a signal it is called
    // again with the same absolute deadline, so the wake time does not drift.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
#else
    // The clock is read again after each wake, so an early return sleeps the rest; a target
    // already passed returns without sleeping.
    for (int64_t left = target - monotonicNs(); left > 0; left = target - monotonicNs()) {
        timespec span{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        nanosleep(&span, nullptr);
    }
#endif
}

void pinForPacing() {
#ifdef __linux__
    // The frame wait sleeps to within a fraction of a millisecond of the deadline;
    // the default timer slack of 50 us would make those wake-ups late.
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return;
    // sched_getcpu may give -1; pacingProcessor then takes the first allowed processor, and with
    // none allowed the affinity is left as it was.
    const int cpu = pacingProcessor(set, sched_getcpu());
    if (cpu < 0) return;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
#endif
}

#ifdef __linux__
int pacingProcessor(const cpu_set_t& allowed, int current) {
    if (current >= 0 && current < CPU_SETSIZE && CPU_ISSET(current, &allowed)) return current;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) return cpu;
    return -1;
}
#endif
