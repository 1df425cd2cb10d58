// The held-key tracker: which keys are down now, from the key events a terminal
// sends. Fed by the terminal platform with every decoded key event; asked by its
// keyDown for the keys the game polls.
//
// - Exact: with the kitty keyboard protocol a key is down from its press event
//   to its release event.
// - Windowed: a terminal without it sends presses and auto-repeats only, so a
//   key counts as down while its events keep coming less than HoldWindowNs
//   apart; after a longer gap it is up, and its next event is a new press.
//   Keys that arrive as plain bytes are windowed in both modes (they never
//   report a release).
#pragma once
#include <cstdint>

#include "host/terminal/key_decoder.h"

// Auto-repeat sends 25 to 33 events a second; 100 ms leaves room for jitter.
constexpr int64_t HoldWindowNs = 100'000'000;
constexpr int TrackedKeys = 256;  // virtual keys are bytes

struct HeldKeys {
    bool exact;  // the terminal reports releases
    bool down[TrackedKeys];
    bool windowed[TrackedKeys];  // this key's hold ends by time, not by a release
    int64_t lastEvent[TrackedKeys];
};

void noteKeyEvent(HeldKeys& keys, const DecodedEvent& event, int64_t now);
bool isKeyHeld(const HeldKeys& keys, uint16_t virtualKey, int64_t now);
// Every key up: the terminal lost the focus, so releases would not come.
void releaseAllKeys(HeldKeys& keys);
