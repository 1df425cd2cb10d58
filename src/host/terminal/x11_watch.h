// The X keyboard watched off the frame loop. A thread of its own opens the
// display, finds the terminal's window and polls the keyboard every
// XWatchPollMs (x11_keys.h), leaving what it saw in a snapshot; the frame
// only copies the snapshot. Started and read by the terminal's keys
// (terminal_keys.h).
//
// Design decisions:
// - The frame loop never waits on the X server: a server that stalls (a
//   screenshot grab, a stopped Xvfb, a DISPLAY whose server accepts and never
//   answers) or dies holds the watcher only. The lock between the two guards a
//   copy of a few hundred bytes and is never held across an X call.
// - A snapshot older than XWatchStaleNs is stale: the frame reads no keys from
//   it (the terminal's keys then fall back to the guess and say so) until a
//   fresh one comes. A lost connection ends the watcher for good.
// - The start waits for the open with a bound (waitForXWatch); a watcher
//   that has not opened by then is not chosen.
// - A key pressed and released between two frames is seen by a poll in
//   between: the presses seen since the last take count once, so a tap
//   shorter than a frame is held for exactly one frame.
// - The repeat rate is read as soon as the display opens, and kept when no
//   window is found: the guess uses it.
// - Stopping never waits long: a watcher blocked in the server is left to end
//   with the process (it touches nothing but its shared snapshot).
#pragma once
#include <cstdint>
#include <memory>
#include <thread>

#include "host/terminal/x11_keys.h"

constexpr int XWatchPollMs = 4;  // a 6 ms tap is seen at least once
constexpr int64_t XWatchStaleNs = 50'000'000;  // three frames without news

enum class XWatchPhase : uint8_t { Off, Opening, Open, Refused, Lost };

// How the watcher opens the keys: openSystemXKeys, or a fake in tests.
using XKeysOpener = bool (*)(XKeys& keys, const char** reason);

struct XWatchShared;  // the lock and the watcher's snapshot

struct XWatch {
    std::shared_ptr<XWatchShared> shared;  // null while off
    std::thread watcher;
    // The frame's copy of the last snapshot (takeXWatch, waitForXWatch).
    XWatchPhase phase = XWatchPhase::Off;
    const char* reason = nullptr;  // why the watcher refused
    const char* note = nullptr;    // how the window was chosen, when worth saying
    bool fresh = false;            // Open, with a snapshot newer than XWatchStaleNs
    bool focused = false;
    char keymap[32] = {};          // held now, or pressed since the last take
    unsigned char keycodes[256][2] = {};
    int repeatDelayMs = 0;
    int repeatIntervalMs = 0;
};

// Starts the watcher; it opens the keys with `open`.
void startXWatch(XWatch& watch, XKeysOpener open);
// Waits until the watcher has opened or given up, or until `deadlineNs`
// (monotonic); the copy then says which.
void waitForXWatch(XWatch& watch, int64_t deadlineNs);
// Copies the watcher's news as of `now` (monotonic ns); never waits on X.
void takeXWatch(XWatch& watch, int64_t now);
// Whether a virtual key was down (or pressed) in the last fresh take.
bool xWatchKeyDown(const XWatch& watch, uint16_t virtualKey);
// Stops the watcher: joined when it ends at once, else left to the process's end.
void stopXWatch(XWatch& watch);
