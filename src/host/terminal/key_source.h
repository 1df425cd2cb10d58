// Key sources: where the terminal backend learns which keys are down. The
// terminal's keys (terminal_keys.h) pick one when the terminal is taken (the
// most exact that is available, or the one named with --input) and read it
// every frame; the side panel and the notices show its name.
//
// The sources, most exact first:
// - kitty:   the kitty keyboard protocol; press, repeat and release arrive as
//            sequences (key_decoder, held_keys with exact set).
// - win32:   win32-input-mode records, the console's own key-down and key-up
//            events passed through the terminal (key_decoder, held_keys exact).
// - x11:     the X keyboard's state, polled with XQueryKeymap while the
//            terminal's window has the focus, by a thread of its own
//            (x11_keys, x11_watch); key events still come from the
//            terminal's bytes.
// - console: the Linux virtual console in medium-raw mode: key codes with
//            their press and release bit (console_keys); all key events come
//            from it, since the terminal sends no other bytes.
// - guess:   presses and auto-repeats only (key_decoder, held_keys windowed).
//
// Design decisions:
// - Each source is a plain record with free functions in its own file; there
//   is no virtual interface. TerminalKeys holds the records it may use and a
//   KeySourceKind saying which one it reads.
// - Every source answers "is this virtual key down", and the keys turn
//   that into buttons through the player's KeyBindings, so bindings work the
//   same in every source.
// - The choice is a pure function of what was found (chooseKeySource), so
//   the order and the refusals are tested without a terminal.
#pragma once
#include <cstdint>
#include <string>

#include "host/input_choice.h"

enum class KeySourceKind : uint8_t { Kitty, Win32, X11, Console, Guess };

// A key going down or up, as the sources and the terminal's bytes report it.
struct KeyEvent {
    uint16_t virtualKey;
    uint8_t keyDown;
};

// What the keys found out about the sources before choosing.
struct KeySourceFacts {
    bool kitty;         // the terminal answered the kitty flags query
    uint8_t win32;      // the mode query's answer: 0 none or unknown, 1 yes, 2 no
    bool x11;           // the X keyboard opened (display, WINDOWID, libX11)
    bool console;       // standard input is a virtual console whose keyboard is free
    const char* x11Why;      // why not, in a few words
    const char* consoleWhy;
};
namespace Win32Answer {
constexpr uint8_t None = 0;
constexpr uint8_t Yes = 1;
constexpr uint8_t No = 2;
}  // namespace Win32Answer

struct KeySourceChoice {
    bool ok;
    KeySourceKind kind;
    // auto only: win32-input-mode is asked for on the chance the terminal has
    // it without saying so; its first record switches the source to win32.
    bool tryWin32;
    const char* refusal;  // when !ok: why, in a few words ("no X display")
};

KeySourceChoice chooseKeySource(InputChoice choice, const KeySourceFacts& facts);

// The word --input takes and the notices show: "kitty", "win32"...
const char* keySourceName(KeySourceKind kind);
// The name and what it means, for the notices: "guess (held keys guessed
// from the auto-repeat)".
std::string keySourceLine(KeySourceKind kind);
// What the source is, as the line above says it after the name.
const char* keySourceMeaning(KeySourceKind kind);
// Whether a held key is known exactly (from its press to its release).
bool keySourceIsExact(KeySourceKind kind);
// Whether the source's key events include releases (x11's events are the
// terminal's, which has none).
bool keySourceReleases(KeySourceKind kind);
