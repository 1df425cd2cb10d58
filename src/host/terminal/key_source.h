// Key sources: where the terminal backend gets a frame's keys from. The
// terminal platform picks one source at start-up (the first that is available,
// or the one named with --input) and, once per frame, asks it for a KeySample.
//
// The sources, most exact first:
// - kitty:   the kitty keyboard protocol; press, repeat and release arrive as
//            sequences (key_decoder, held_keys with exact set).
// - win32:   win32-input-mode records, the console's own key-down and key-up
//            events passed through the terminal (key_decoder, held_keys exact).
// - x11:     the X keyboard's state, polled with XQueryKeymap while the
//            terminal's window has the focus (x11_keys); key events still
//            come from the terminal's bytes.
// - console: the Linux virtual console in medium-raw mode: key codes with
//            their press and release bit (console_keys); all key events come
//            from it, since the terminal sends no other bytes.
// - guess:   presses and auto-repeats only (key_decoder, held_keys windowed).
//
// Design decisions:
// - A source is a plain record with free functions: open (false when the
//   source is not available here, with a short reason), sample, restore.
//   There is no virtual interface: the platform holds one record of each kind
//   it may use and a KeySourceKind saying which one it reads.
// - A sample is what one frame sees: the eight polled keys as button bits,
//   the key events read since the previous sample (the platform looks for
//   Escape, F3 and F4 among them) and whether the source could see the
//   keyboard at all. A source that cannot see it (the X focus is elsewhere)
//   reports no keys held, never stale ones.
// - Restore undoes every change a source made to the terminal or console and
//   may be called more than once; the console source also has a restore that
//   a fatal-signal handler may call (restoreConsoleKeysFromSignal).
// - Fixed sizes only: a sample holds at most MaxSampleEvents events; more in
//   one frame are dropped, as the console drops input records beyond eight.
#pragma once
#include <cstdint>

#include "host/platform.h"

enum class KeySourceKind : uint8_t { Kitty, Win32, X11, Console, Guess };

constexpr int MaxSampleEvents = 16;

struct KeySample {
    uint8_t held;   // ButtonBits of the polled keys down now (BtnEnter ... BtnUp)
    bool focused;   // the source could see the keyboard in this sample
    int eventCount;
    KeyEvent events[MaxSampleEvents];
};

// The word --input takes and the one-line notice shows: "kitty", "win32"...
const char* keySourceName(KeySourceKind kind);
// Whether a held key is known exactly (from its press to its release).
bool keySourceIsExact(KeySourceKind kind);
// The button bit of a polled key, 0 for any other key.
uint8_t buttonOfKey(uint16_t virtualKey);
// Appends an event; a full sample drops it.
void addSampleEvent(KeySample& sample, uint16_t virtualKey, bool down);
