// The held-key tracker: which keys are down now, from the key events a terminal
// sends. Fed by the terminal's keys (terminal_keys.h) with every decoded key
// event; asked by their keyDown for the keys the game polls.
//
// - Exact: with the kitty keyboard protocol (exact set), and for every
//   win32-input-mode record, a key is down from its press event to its
//   release event.
// - Windowed (the guess): a terminal without releases sends a press, then,
//   while the key stays down, auto-repeats: the first after the keyboard's
//   repeat delay (250 to 660 ms), then 25 to 33 a second. So a key counts as
//   down after its press until its first repeat could have come (the repeat
//   delay plus RepeatSlackNs), and once repeats come, while they keep coming
//   less than HoldWindowNs apart. A held key never drops out before its first
//   repeat, so a held direction charges the auto-repeat and holds the piece
//   through the 500 ms lock delay as it does on the console.
// - The repeat delay is the system's where it tells (XkbGetAutoRepeatRate,
//   KDKBDREP: setRepeatDelay), else learned from the keyboard (the gap from a
//   press to its first repeat), else DefaultRepeatDelayNs, the slowest usual.
//   A second event that comes well before the first repeat could is a new
//   tap: the key shows up for RetapGapNs (one frame) and then down again, so
//   the game sees a new press. Until the delay is learned, a keyboard faster
//   than the default makes its first repeat look like such a tap once.
// - Keys that arrive as plain bytes are windowed in both modes (they never
//   report a release).
// - An exact key pressed and released between two samples (a tap shorter
//   than a frame) is held at the next sample only: endHeldSample marks where
//   a sample ends, as frame stepping treats a tap.
//
// What the guess cannot do: it cannot tell a tap from a hold before the first
// repeat, so every tap counts as held for the repeat delay (plus the slack).
// A tap of Left or Right longer than the game's shift delay (14 frames, 233 ms,
// shorter from level 500) becomes a slide; with a repeat delay of 250 ms a tap
// is held about 18 frames. A short repeat delay (xset r rate 150 30, or
// kbdrate -d 250 on the console) makes it better; only an exact source makes
// it right. A release is seen up to HoldWindowNs late (about 6 frames).
// tmux discards key releases even from terminals that send them, so inside
// tmux the terminal's bytes only ever allow the guess. For exact keys, run the
// game outside tmux in a terminal with the kitty protocol or win32-input-mode,
// or, with tmux in an X terminal on the same display, let the X source read
// the keyboard (WINDOWID in the game's environment must name the window that
// shows tmux; tmux passes the client's WINDOWID to new sessions only).
#pragma once
#include <cstdint>

#include "host/terminal/key_decoder.h"

// Between repeats: auto-repeat sends 25 to 33 events a second; 100 ms leaves room for jitter.
constexpr int64_t HoldWindowNs = 100'000'000;
// The repeat delay when neither the system nor the keyboard has told it (the X server's default).
constexpr int64_t DefaultRepeatDelayNs = 660'000'000;
// How late a first repeat may come after the repeat delay (terminal, ssh and scheduling).
constexpr int64_t RepeatSlackNs = 60'000'000;
// Events closer than this are auto-repeats: nobody taps a key that fast.
constexpr int64_t RepeatGapNs = 60'000'000;
// How long a new tap shows the key up: at least one frame at 60 Hz.
constexpr int64_t RetapGapNs = 17'000'000;
// Repeat delays believed when learned from the keyboard.
constexpr int64_t MinRepeatDelayNs = 150'000'000;
constexpr int64_t MaxRepeatDelayNs = 1'000'000'000;
constexpr int TrackedKeys = 256;  // virtual keys are bytes

struct HeldKeys {
    bool exact;  // the terminal reports releases
    bool down[TrackedKeys];
    bool windowed[TrackedKeys];  // this key's hold ends by time, not by a release
    bool seen[TrackedKeys];      // a sample has ended since its press
    bool tapped[TrackedKeys];    // released before any sample saw it: held at the next
    int64_t lastEvent[TrackedKeys];
    bool repeating[TrackedKeys];  // its auto-repeats have begun
    int64_t upUntil[TrackedKeys];  // a new tap: up until then
    int64_t tapGap[TrackedKeys];   // the gap that made the last new tap
    int64_t repeatDelayNs;  // 0: not known
    bool delayFromSystem;   // the system told it: never relearned
};

void noteKeyEvent(HeldKeys& keys, const DecodedEvent& event, int64_t now);
bool isKeyHeld(const HeldKeys& keys, uint16_t virtualKey, int64_t now);
// A sample (a frame's input) has read the keys: taps it held are done.
void endHeldSample(HeldKeys& keys);
// Every key up: the terminal lost the focus, so releases would not come.
void releaseAllKeys(HeldKeys& keys);
// Every key whose hold is guessed up (frame stepping ends: its taps are done).
void releaseWindowedKeys(HeldKeys& keys);
// The keyboard's repeat delay as the system tells it (ms); values outside
// 100 to 2000 ms are ignored.
void setRepeatDelay(HeldKeys& keys, int delayMs);
// How long a windowed key stays down after a press without repeats.
int64_t firstHoldWindowNs(const HeldKeys& keys);
