/*
 * Runs the X keyboard on a thread of its own and hands the frame loop copies of what that thread
 * saw. watchKeys owns the XKeys record and is the only code that makes X calls; it opens the keys,
 * then polls until stopped or the connection is lost. After each step it publishes the results
 * into XWatchShared under the lock. The frame calls startXWatch, then waitForXWatch once and
 * takeXWatch every frame, each copying the snapshot under the same lock; stopXWatch ends it. The
 * thread and the XWatch each hold a shared_ptr to the snapshot, so a detached watcher never
 * outlives what it writes to.
 */
#include "host/terminal/x11_watch.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "host/terminal/terminal_clock.h"

// Phase, reason, note, keycodes and repeat rate are written once after the open; focused, keymap,
// pressed and polledNs on every poll; stop is set by the frame and finished by the watcher, all
// under `lock`.
struct XWatchShared {
    std::mutex lock;
    std::condition_variable changed;
    bool stop = false;
    bool finished = false;
    XWatchPhase phase = XWatchPhase::Opening;
    const char* reason = nullptr;
    const char* note = nullptr;
    bool focused = false;
    char keymap[32] = {};
    char pressed[32] = {};  // every key seen down since the frame's last take
    int64_t polledNs = 0;
    unsigned char keycodes[256][2] = {};
    int repeatDelayMs = 0;
    int repeatIntervalMs = 0;
};

namespace {

// How long stopXWatch waits for the watcher to finish before detaching it: 50 ms.
constexpr int64_t StopWaitNs = 50'000'000;

// The watcher's own record of the keys: only this thread makes X calls.
void watchKeys(const std::shared_ptr<XWatchShared>& shared, XKeysOpener open) {
    XKeys keys{};  // stays here while open: libX11 keeps its address
    const char* reason = "";
    // May block for as long as the server takes; meanwhile the frame sees Opening.
    const bool opened = open(keys, &reason);
    {
        std::lock_guard<std::mutex> hold(shared->lock);
        shared->phase = opened ? XWatchPhase::Open : XWatchPhase::Refused;
        shared->reason = opened ? nullptr : reason;
        // Copied even when refused, so the repeat rate read at open still reaches the frame.
        shared->note = keys.note;
        std::memcpy(shared->keycodes, keys.keycodes, sizeof keys.keycodes);
        shared->repeatDelayMs = keys.repeatDelayMs;
        shared->repeatIntervalMs = keys.repeatIntervalMs;
        // Stamped here so the first take after the open is fresh before the first poll has
        // finished.
        shared->polledNs = monotonicNs();
    }
    // Wakes waitForXWatch, which is waiting for the phase to leave Opening.
    shared->changed.notify_all();
    for (bool running = opened; running;) {
        const bool focused = pollXKeys(keys);
        const int64_t now = monotonicNs();
        {
            std::lock_guard<std::mutex> hold(shared->lock);
            shared->focused = focused;
            std::memcpy(shared->keymap, keys.keymap, sizeof keys.keymap);
            // ORs each poll into pressed: a key down at one poll and up at the next stays set
            // until copySnapshot clears it.
            for (int i = 0; i < 32; ++i) shared->pressed[i] = static_cast<char>(shared->pressed[i] | keys.keymap[i]);
            shared->polledNs = now;
            if (keys.lost) shared->phase = XWatchPhase::Lost;
            // Stop is read under the same lock, so stopXWatch ends the loop after the poll in
            // progress.
            running = !keys.lost && !shared->stop;
        }
        // The sleep is outside the lock, so a take never waits on it; polls are at least 4 ms
        // apart, counted from the end of the last one.
        if (running) sleepUntilNs(now + int64_t{XWatchPollMs} * 1'000'000);
    }
    closeXKeys(keys);
    {
        std::lock_guard<std::mutex> hold(shared->lock);
        shared->finished = true;
    }
    shared->changed.notify_all();
}

// The snapshot into the frame's copy; the caller holds the lock.
void copySnapshot(XWatch& watch, XWatchShared& shared, int64_t now) {
    watch.phase = shared.phase;
    watch.reason = shared.reason;
    watch.note = shared.note;
    watch.repeatDelayMs = shared.repeatDelayMs;
    watch.repeatIntervalMs = shared.repeatIntervalMs;
    std::memcpy(watch.keycodes, shared.keycodes, sizeof shared.keycodes);
    // Stale after 50 ms without a poll: last poll at 100 ms and now at 160 ms gives 60 > 50, so no
    // keys and not focused.
    watch.fresh = shared.phase == XWatchPhase::Open && now - shared.polledNs <= XWatchStaleNs;
    watch.focused = watch.fresh && shared.focused;
    for (int i = 0; i < 32; ++i) watch.keymap[i] = watch.fresh ? static_cast<char>(shared.keymap[i] | shared.pressed[i]) : 0;
    // Cleared on every take, fresh or not, so a press counts in one take only.
    std::memset(shared.pressed, 0, sizeof shared.pressed);
}

}  // namespace

void startXWatch(XWatch& watch, XKeysOpener open) {
    // Any earlier watcher is stopped first, so an XWatch runs at most one.
    stopXWatch(watch);
    watch.shared = std::make_shared<XWatchShared>();
    watch.phase = XWatchPhase::Opening;
    // The thread gets its own copy of the shared_ptr, which keeps the snapshot alive if it is
    // detached.
    watch.watcher = std::thread(watchKeys, watch.shared, open);
}

void waitForXWatch(XWatch& watch, int64_t deadlineNs) {
    if (watch.shared == nullptr) return;
    XWatchShared& shared = *watch.shared;
    std::unique_lock<std::mutex> hold(shared.lock);
    // Loops over spurious wakeups; if the deadline passes first, the copy still says Opening.
    while (shared.phase == XWatchPhase::Opening) {
        const int64_t left = deadlineNs - monotonicNs();
        if (left <= 0) break;
        shared.changed.wait_for(hold, std::chrono::nanoseconds(left));
    }
    copySnapshot(watch, shared, monotonicNs());
}

void takeXWatch(XWatch& watch, int64_t now) {
    if (watch.shared == nullptr) return;
    std::lock_guard<std::mutex> hold(watch.shared->lock);
    copySnapshot(watch, *watch.shared, now);
}

bool xWatchKeyDown(const XWatch& watch, uint16_t virtualKey) {
    // A keycode's bit sits in byte code/8, bit code%8; keycode 38 is byte 4, bit 6. Either of the
    // two keycodes counts, and 0 means none.
    if (virtualKey >= 256 || !watch.fresh) return false;
    for (const unsigned code : watch.keycodes[virtualKey])
        if (code != 0 && (static_cast<unsigned char>(watch.keymap[code / 8]) >> (code % 8)) & 1) return true;
    return false;
}

void stopXWatch(XWatch& watch) {
    if (watch.shared == nullptr) return;
    bool finished = false;
    {
        std::unique_lock<std::mutex> hold(watch.shared->lock);
        watch.shared->stop = true;
        // Returns the predicate at timeout: a watcher stuck in an X call never sets finished.
        finished = watch.shared->changed.wait_for(hold, std::chrono::nanoseconds(StopWaitNs),
                                                   [&] { return watch.shared->finished; });
    }
    // A watcher blocked in the server ends with the process; it holds its own share of the snapshot.
    if (finished) watch.watcher.join();
    else watch.watcher.detach();
    // The copied keymap stays, but with fresh false xWatchKeyDown reads nothing.
    watch.shared = nullptr;
    watch.phase = XWatchPhase::Off;
    watch.fresh = false;
    watch.focused = false;
}
