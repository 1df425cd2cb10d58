// The Linux virtual console as a key source: the keyboard in medium-raw mode
// sends a key code with a press or release bit for every key event, so a key
// is down exactly from its press to its release. Called by the terminal
// backend's keys (terminal_keys.h): openConsoleKeys at start-up when standard input may be a virtual
// console, feedConsoleKeys with every read of standard input while it is
// open, consoleKeyDown for the frame's keys, restoreConsoleKeys on every way
// out; the signal handlers call restoreConsoleKeysFromSignal.
//
// Design decisions:
// - The ioctls go through ConsoleIoctls, so tests fake a console (there is
//   none where the tests run); realConsoleIoctls() is the kernel's.
// - Only a keyboard in K_XLATE or K_UNICODE mode is taken: one that is raw,
//   medium-raw or off already belongs to another program (an X server).
// - The saved fd and mode are also kept in plain static variables, set before
//   the switch and cleared after a restore, so the signal path needs nothing
//   but those; a signal during a restore restores once more, which is
//   harmless. The restore also flushes key codes still unread, so a shell
//   never sees them as text.
// - Medium-raw bytes: one byte per event, 0x80 set on release; codes above
//   127 come as three bytes (0 or 0x80, then 0x80 | code >> 7, then
//   0x80 | the low 7 bits). A three-byte form broken by a byte without 0x80
//   is dropped and that byte read afresh; a form split across reads is kept.
// - Keys are the console's virtual-key numbers (Vk:: and VkX::); codes the
//   game has no name for are VkX::Other. Auto-repeat sends the press code
//   again: the key stays down and another press event is queued.
// - While the keyboard is medium-raw the terminal's own settings must be
//   fully raw: key codes are bytes like any other, and ISIG, IXON, ICRNL or
//   ISTRIP would make some of them signals, flow control or other codes
//   (Enter is code 28, the quit character 0x1C). makeMediumRawTermios says how.
// - Console switching with Alt+Fn and Ctrl+C do not work in medium-raw mode:
//   Escape is the way out.
#pragma once
#include <termios.h>

#include <cstddef>
#include <cstdint>

#include "host/terminal/key_source.h"

// The kernel's keyboard modes (linux/kd.h).
namespace KeyboardMode {
constexpr int Raw = 0x00;
constexpr int Xlate = 0x01;
constexpr int MediumRaw = 0x02;
constexpr int Unicode = 0x03;
constexpr int Off = 0x04;
}  // namespace KeyboardMode

// Each call returns 0 on success, -1 on failure (as ioctl does).
struct ConsoleIoctls {
    int (*getMode)(int fd, int* mode);                     // KDGKBMODE
    int (*setMode)(int fd, int mode);                      // KDSKBMODE
    int (*getRepeat)(int fd, int* delayMs, int* periodMs);  // KDKBDREP, reading only
    int (*flushInput)(int fd);                             // tcflush(fd, TCIFLUSH)
};
const ConsoleIoctls& realConsoleIoctls();

// The three-byte form in progress.
struct MediumRawDecoder {
    uint8_t pending[2];
    uint8_t length;
};

struct ConsoleKeyEvent {
    uint16_t code;  // the kernel's key code (KEY_LEFT is 105)
    bool down;
};

// Decodes `count` bytes; writes up to `max` events (the rest are dropped) and
// returns how many it wrote.
int decodeMediumRaw(MediumRawDecoder& decoder, const uint8_t* bytes, size_t count, ConsoleKeyEvent* out, int max);
// The virtual key of a kernel key code; VkX::Other for keys without one.
uint16_t virtualKeyOfConsoleCode(uint16_t code);

struct ConsoleKeys {
    const ConsoleIoctls* ioctls;
    int fd = -1;     // -1 while not open
    int savedMode;   // the mode to put back
    int repeatDelayMs;   // the keyboard's auto-repeat; 0 when it did not say
    int repeatPeriodMs;
    MediumRawDecoder decoder;
    bool down[256];  // by virtual key
    bool seen[256];    // a sample has ended since its press
    bool tapped[256];  // released before any sample saw it: down for the next sample
};

// Whether `fd` is a virtual console whose keyboard could be taken; `reason`
// says why not. Changes nothing.
bool consoleKeysAvailable(int fd, const ConsoleIoctls& ioctls, const char** reason);
// Switches `fd`'s keyboard to medium-raw mode. False when it is no virtual
// console, its keyboard is taken or the switch is refused; `reason` then says
// which in a few words, and nothing was changed.
bool openConsoleKeys(ConsoleKeys& keys, int fd, const ConsoleIoctls& ioctls, const char** reason);
// Decodes what standard input gave; writes up to `max` key events to `out`
// (the rest are dropped, their key state still counts) and returns how many.
int feedConsoleKeys(ConsoleKeys& keys, const uint8_t* bytes, size_t count, KeyEvent* out, int max);
// Whether a virtual key is down now, or was tapped since the last sample.
inline bool consoleKeyDown(const ConsoleKeys& keys, uint16_t virtualKey) {
    return keys.fd >= 0 && virtualKey < 256 && (keys.down[virtualKey] || keys.tapped[virtualKey]);
}
// A sample (a frame's input) has read the keys: taps it held are done.
void endConsoleSample(ConsoleKeys& keys);
// Puts the saved keyboard mode back; does nothing when there is none.
void restoreConsoleKeys(ConsoleKeys& keys);
// Whether the keyboard is still ours: false once a signal handler put it back.
bool consoleKeysArmed();
// The same from a signal handler: async-signal-safe, reads only the saved
// fd and mode (and the ioctl layer) kept in static variables.
void restoreConsoleKeysFromSignal();
// Terminal settings under which medium-raw key codes arrive unchanged.
void makeMediumRawTermios(termios& mode);
