// Pacing, CPU while paced, and memory, each over 10 seconds of real time.
//
// 1. Pacing: the real frame loop (runSession) in this process on a small platform
//    of the bench's own: the terminal backend's clock (CLOCK_MONOTONIC,
//    absolute clock_nanosleep, 1 us timer slack), the replay's keys, no
//    terminal; the end of every frame wait is recorded.
// 2. CPU while paced: the real `kova --replay` on a pseudo-terminal; the
//    child's CPU time (getrusage) over its wall time. Beside it, the same loop
//    in this process with a sleepUntil that does nothing: a pure busy poll.
// 3. Memory: peak resident size (ru_maxrss) of `kova --headless` on the long
//    replay and of the terminal run of 2.
// 4. Pinning under load: the loop while another process keeps processor 0
//    busy, pinned to processor 0 and to processor 1.
// With --sweep, also the loop with a bench copy of the frame wait at other
//    poll margins and timer slacks: what each costs in CPU and buys in pacing.
//
//   kova_bench_pace KOVA_BINARY PLAY_REPLAY LONG_REPLAY [SECONDS] [--sweep]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "core/step/game.h"
#include "host/frame_loop.h"
#include "host/platform.h"
#include "host/replay.h"
#include "host/session.h"

namespace {

constexpr double FrameNs = 1e9 / 60;
constexpr double MedianToleranceNs = 0.05e6;
constexpr double P99ToleranceNs = 0.5e6;
constexpr double CpuTarget = 0.03;
constexpr unsigned long TerminalTimerSlackNs = 1000;  // what the terminal backend sets

int64_t nowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

double cpuSeconds(const rusage& usage) {
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// No terminal and no keyboard (the session watches the replay), and the
// terminal backend's clock (CLOCK_MONOTONIC, absolute clock_nanosleep, 1 us
// timer slack). With `busyPoll` the sleep before the frame is due does nothing.
class ClockPlatform final : public Platform {
public:
    ClockPlatform(const Replay& replay, bool busyPoll) : replay_(replay), busyPoll_(busyPoll) {}

    bool open() override {
        prctl(PR_SET_TIMERSLACK, TerminalTimerSlackNs, 0, 0, 0);
        return true;
    }
    void close() override {}
    FrameSample sample(bool) override { return FrameSample{}; }
    void present(const CellBuffer&, const GameSummary&) override {}
    int64_t now() override { return nowNs(); }
    void sleepUntil(int64_t target) override {
        if (busyPoll_) return;
        timespec until{static_cast<time_t>(target / 1'000'000'000), static_cast<long>(target % 1'000'000'000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
    }
    uint32_t tickCount() override { return replay_.seed; }
    bool report(const char16_t*, const char16_t*) override { return false; }  // nobody is there to close it

private:
    const Replay& replay_;
    bool busyPoll_;
};

// Records when each frame wait ended.
class PaceWatcher final : public FrameWatcher {
public:
    PaceWatcher(const LoopState& loop, uint32_t frames) : loop_(loop) { waitEnds.reserve(frames); }
    void frameDone(const Game&, const FrameInput&) override { waitEnds.push_back(loop_.lastFrameTime); }
    std::vector<int64_t> waitEnds;

private:
    const LoopState& loop_;
};

struct LoopRun {
    std::vector<int64_t> waitEnds;
    double cpu = 0;        // seconds
    double wall = 0;       // seconds
    long preempted = 0;    // involuntary context switches: another process had the core
};

// The real frame loop (runSession) for `frames` frames.
LoopRun runLoop(const Replay& replay, bool busyPoll, uint32_t frames) {
    ClockPlatform platform(replay, busyPoll);
    auto session = std::make_unique<Session>();
    session->replay = replay;
    session->watching = true;
    session->frames = frames;
    PaceWatcher observer(session->loop, frames);
    session->watcher = &observer;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const int64_t start = nowNs();
    std::string error;
    runSession(*session, platform, error);
    const int64_t end = nowNs();
    getrusage(RUSAGE_SELF, &after);
    return {observer.waitEnds, cpuSeconds(after) - cpuSeconds(before), (end - start) / 1e9,
            after.ru_nivcsw - before.ru_nivcsw};
}

struct ChildRun {
    bool ok = false;
    double cpu = 0, wall = 0;
    long maxRssKb = 0;
    uint64_t bytes = 0;
};

// `kova --replay` on a pseudo-terminal of 80 x 50 for `seconds`, then SIGTERM.
ChildRun runTerminalChild(const char* kova, const char* replay, double seconds) {
    ChildRun run;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 50;
    int master = -1;
    const int64_t start = nowNs();
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return run;
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        execl(kova, kova, "--replay", replay, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string recent;  // the tail of the output, to spot the attributes query
    bool termSent = false;
    char buffer[65536];
    while (true) {
        if (!termSent && nowNs() - start >= static_cast<int64_t>(seconds * 1e9)) {
            kill(pid, SIGTERM);
            termSent = true;
        }
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, 50) <= 0) continue;
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the child closed the terminal
        run.bytes += static_cast<uint64_t>(n);
        recent = recent.substr(recent.size() > 8 ? recent.size() - 8 : 0) + std::string(buffer, static_cast<size_t>(n));
        if (recent.find("\x1b[c") != std::string::npos) {
            (void)!write(master, "\x1b[?62;22c", 9);  // a terminal without the kitty protocol
            recent.clear();
        }
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.wall = (nowNs() - start) / 1e9;
    close(master);
    run.ok = WIFEXITED(status);
    run.cpu = cpuSeconds(usage);
    run.maxRssKb = usage.ru_maxrss;
    return run;
}

// `kova --headless LONG` with its output thrown away.
ChildRun runHeadlessChild(const char* kova, const char* replay) {
    ChildRun run;
    const int64_t start = nowNs();
    pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execl(kova, kova, "--headless", replay, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.wall = (nowNs() - start) / 1e9;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.cpu = cpuSeconds(usage);
    run.maxRssKb = usage.ru_maxrss;
    return run;
}

// The frame loop's wait with another poll margin: a bench copy of waitForFrame.
void waitWithMargin(Platform& platform, LoopState& loop, int64_t margin) {
    int64_t now = platform.now();
    while ((now - loop.lastFrameTime) * 60 < 1'000'000'000) {
        const int64_t wakeAt = loop.lastFrameTime + 1'000'000'000 / 60 - margin;
        if (wakeAt > now) platform.sleepUntil(wakeAt);
        now = platform.now();
    }
    loop.lastFrameTime = now;
}

// The session's live tick with waitWithMargin in place of the frame wait. The
// timer slack is the caller's: open() is not called.
LoopRun runLoopWithMargin(const Replay& replay, int64_t margin, uint32_t frames) {
    ClockPlatform platform(replay, false);
    ReplayCursor cursor(replay);
    static CellBuffer screen;
    auto game = std::make_unique<Game>();
    LoopState loop;
    loop.running = true;
    LoopRun run;
    run.waitEnds.reserve(frames);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const int64_t start = nowNs();
    startGame(*game, platform.tickCount());
    while (run.waitEnds.size() < frames) {
        waitWithMargin(platform, loop, margin);
        run.waitEnds.push_back(loop.lastFrameTime);
        const FrameInput input = cursor.next();
        applyCommandKeys(input, loop);
        const ButtonBits raw[2] = {input.keys, 0};
        stepGame(*game, raw, Picture::Draw);
        drawPicture(*game, screen);
        platform.present(screen, GameSummary{});
    }
    run.wall = (nowNs() - start) / 1e9;
    getrusage(RUSAGE_SELF, &after);
    run.cpu = cpuSeconds(after) - cpuSeconds(before);
    return run;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return 0;
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

// The first wait ends at once (nothing came before it).
std::vector<double> periodsOf(const LoopRun& run) {
    std::vector<double> periods;
    for (size_t i = 2; i < run.waitEnds.size(); ++i)
        periods.push_back(static_cast<double>(run.waitEnds[i] - run.waitEnds[i - 1]));
    return periods;
}

void sweep(const Replay& replay, uint32_t frames) {
    const struct {
        const char* name;
        int64_t margin;
        unsigned long slack;  // ns; 50000 is Linux's default
    } variants[] = {{"2 ms poll, 50 us slack", 2'000'000, 50'000},
                    {"0.5 ms poll, 50 us slack", 500'000, 50'000},
                    {"0.2 ms poll, 1 us slack (as built)", 200'000, 1'000},
                    {"0.1 ms poll, 1 us slack", 100'000, 1'000},
                    {"no poll, 1 us slack", 0, 1'000},
                    {"no poll, 50 us slack", 0, 50'000}};
    std::printf("Wait variants (bench copy of the frame wait, %u frames each)\n", frames);
    std::printf("  %-36s %8s %10s %10s %10s %6s\n", "variant", "CPU", "median ms", "p99 ms", "worst ms", "early");
    for (const auto& variant : variants) {
        prctl(PR_SET_TIMERSLACK, variant.slack, 0, 0, 0);
        const LoopRun run = runLoopWithMargin(replay, variant.margin, frames);
        std::vector<double> periods = periodsOf(run);
        const long early = std::count_if(periods.begin(), periods.end(), [](double p) { return p < FrameNs - 1; });
        std::printf("  %-36s %7.2f%% %10.4f %10.4f %10.4f %6ld\n", variant.name, 100 * run.cpu / run.wall,
                    percentile(periods, 0.5) / 1e6, percentile(periods, 0.99) / 1e6,
                    *std::max_element(periods.begin(), periods.end()) / 1e6, early);
    }
    prctl(PR_SET_TIMERSLACK, 0, 0, 0, 0);  // back to the default
}

// Pins the calling thread to one processor, or with -1 to every one; false where it cannot.
bool pinTo(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (cpu >= 0) CPU_SET(cpu, &set);
    else
        for (int i = 0; i < CPU_SETSIZE; ++i) CPU_SET(i, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// The frame period while another process keeps processor 0 busy: the game
// pinned to processor 0 (the first allowed, as it once was) beside pinned to
// processor 1 (the one it started on, when that is another).
void pinningUnderLoad(const Replay& replay, uint32_t frames) {
    if (sysconf(_SC_NPROCESSORS_ONLN) < 2) {
        std::printf("Pinning under load: one processor only, nothing to compare\n");
        return;
    }
    const pid_t load = fork();
    if (load == 0) {
        pinTo(0);
        for (;;) __asm__ __volatile__("");  // a busy processor, nothing else
    }
    std::printf("Frame period with processor 0 kept busy by another process (%u frames each)\n", frames);
    std::printf("  %-36s %10s %10s %10s %10s\n", "game pinned to", "median ms", "p99 ms", "worst ms", "preempted");
    for (const int cpu : {0, 1}) {
        if (!pinTo(cpu)) continue;
        const LoopRun run = runLoop(replay, false, frames);
        std::vector<double> periods = periodsOf(run);
        std::printf("  %-36s %10.4f %10.4f %10.4f %10ld\n",
                    cpu == 0 ? "processor 0 (the busy one)" : "processor 1 (where it started)",
                    percentile(periods, 0.5) / 1e6, percentile(periods, 0.99) / 1e6,
                    *std::max_element(periods.begin(), periods.end()) / 1e6, run.preempted);
    }
    pinTo(-1);
    kill(load, SIGKILL);
    waitpid(load, nullptr, 0);
}

bool reportPacing(const LoopRun& run) {
    std::vector<double> periods = periodsOf(run);
    const double median = percentile(periods, 0.5);
    const double p99 = percentile(periods, 0.99);
    const double shortest = *std::min_element(periods.begin(), periods.end());
    const double longest = *std::max_element(periods.begin(), periods.end());
    const long early = std::count_if(periods.begin(), periods.end(), [](double p) { return p < FrameNs - 1; });
    std::printf("Frame pacing (%zu periods, in process, CLOCK_MONOTONIC + clock_nanosleep)\n", periods.size());
    bool ok = true;
    ok &= printFigure(stdout, "median period", formatted("%.4f ms", median / 1e6), "16.667 +- 0.05",
                      std::abs(median - FrameNs) <= MedianToleranceNs);
    ok &= printFigure(stdout, "99th percentile period", formatted("%.4f ms", p99 / 1e6), "<= 17.167 ms",
                      p99 - FrameNs <= P99ToleranceNs);
    ok &= printFigure(stdout, "early frames (period < 16.6667 ms)", std::to_string(early), "0", early == 0);
    printInfo(stdout, "shortest period", formatted("%.4f ms", shortest / 1e6));
    printInfo(stdout, "worst (longest) period", formatted("%.4f ms", longest / 1e6));
    printInfo(stdout, "times another process took the core", std::to_string(run.preempted));
    printInfo(stdout, "CPU of this paced loop (no terminal)", formatted("%.1f%% of a core", 100 * run.cpu / run.wall));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: kova_bench_pace KOVA_BINARY PLAY_REPLAY LONG_REPLAY [SECONDS]\n");
        return 2;
    }
    const char* kova = argv[1];
    double seconds = 10.0;
    bool sweepWanted = false;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sweep") == 0) sweepWanted = true;
        else seconds = std::atof(argv[i]);
    }
    const uint32_t frames = static_cast<uint32_t>(seconds * 60);
    Replay play;
    std::string error;
    if (!loadReplay(argv[2], play, error)) {
        std::fprintf(stderr, "kova_bench_pace: %s\n", error.c_str());
        return 2;
    }
    bool ok = reportPacing(runLoop(play, false, frames));

    const ChildRun terminal = runTerminalChild(kova, argv[2], seconds);
    const LoopRun busy = runLoop(play, true, frames);
    std::printf("CPU while paced (%.0f s of %s)\n", seconds, argv[2]);
    ok &= printFigure(stdout, "kova --replay on a pseudo-terminal",
                      formatted("%.2f%% of a core", 100 * terminal.cpu / terminal.wall), "<= 3%",
                      terminal.ok && terminal.cpu / terminal.wall <= CpuTarget);
    printInfo(stdout, "  CPU seconds / wall seconds",
              formatted("%.3f", terminal.cpu) + " / " + formatted("%.2f", terminal.wall));
    printInfo(stdout, "  bytes written to the terminal", std::to_string(terminal.bytes));
    printInfo(stdout, "same loop, busy-poll wait (in process)", formatted("%.1f%% of a core", 100 * busy.cpu / busy.wall));

    const ChildRun headless = runHeadlessChild(kova, argv[3]);
    std::printf("Memory (peak resident size, ru_maxrss)\n");
    printInfo(stdout, "kova --headless on the long replay", std::to_string(headless.maxRssKb) + " KiB");
    printInfo(stdout, "kova --replay on a pseudo-terminal", std::to_string(terminal.maxRssKb) + " KiB");
    ok &= headless.ok && terminal.ok;
    if (!headless.ok || !terminal.ok) std::printf("  a child run failed (headless %d, terminal %d)\n", headless.ok, terminal.ok);
    pinningUnderLoad(play, frames / 2);
    if (sweepWanted) sweep(play, frames / 2);
    return ok ? 0 : 1;
}
