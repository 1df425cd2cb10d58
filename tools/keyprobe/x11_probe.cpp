// Polls the X key source as the game's frames would, 60 times a second, and
// counts what it saw. Run by tests/host/terminal/x11_keys_test.sh inside
// xterm on Xvfb, while xdotool presses keys.
// Usage: kova_x11_probe OUTFILE
// Writes "ready WINDOWID" (or "unavailable REASON") to OUTFILE, polls until
// OUTFILE.stop exists (30 s at most), then appends one line of counts:
// "polls N focused F left L right R delay D interval I".
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/keys.h"
#include "host/terminal/x11_keys.h"

namespace {

int64_t nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

bool exists(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (file != nullptr) std::fclose(file);
    return file != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kova_x11_probe OUTFILE\n");
        return 2;
    }
    const std::string out = argv[1];
    FILE* file = std::fopen(out.c_str(), "w");
    if (file == nullptr) return 1;
    XKeys keys{};
    const char* reason = "";
    if (!openSystemXKeys(keys, &reason)) {
        std::fprintf(file, "unavailable %s\n", reason);
        std::fclose(file);
        return 1;
    }
    std::fprintf(file, "ready %lu\n", keys.window);
    std::fflush(file);
    constexpr int64_t FrameNs = 1'000'000'000 / 60;
    const std::string stop = out + ".stop";
    long polls = 0, focused = 0, left = 0, right = 0;
    int64_t next = nowNs();
    while (polls < 30 * 60 && !exists(stop)) {
        ++polls;
        focused += pollXKeys(keys);
        left += xKeyDown(keys, Vk::Left);
        right += xKeyDown(keys, Vk::Right);
        next += FrameNs;
        timespec until{static_cast<time_t>(next / 1'000'000'000), static_cast<long>(next % 1'000'000'000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    }
    std::fprintf(file, "polls %ld focused %ld left %ld right %ld delay %d interval %d\n", polls, focused, left, right,
                 keys.repeatDelayMs, keys.repeatIntervalMs);
    std::fclose(file);
    closeXKeys(keys);
    return 0;
}
