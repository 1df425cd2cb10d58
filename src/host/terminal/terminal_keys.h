// The terminal backend's keys: what the terminal (or the console keyboard)
// sends, read and decoded into the key queue, the key source that says which
// keys are held, and the replay viewer's keys. Driven by TerminalPlatform.
//
// Design decisions:
// - The source is chosen once, when the terminal is taken (startKeys): the
//   terminal is asked which key protocols it has, and the most exact source
//   found (or the one --input names) is set up (key_source.h). A source
//   --input names that is not here leaves `refusal` set.
// - The X keyboard is watched off the frame loop (x11_watch.h), started with
//   the terminal's queries where it may be wanted; the start waits for it at
//   most XOpenWaitMs more. While its server stalls the frames take the guess's
//   keys and the label says so; once the connection is lost, the guess stays.
//   The server's repeat delay is given to the guess whatever the source.
// - The keys turn on their own protocols (the kitty flags, win32-input-mode,
//   the console's medium-raw mode) and keep that they did; the platform hands
//   it to the undoing (terminal_restore.h). giveKeysBack turns them off.
// - Reading never blocks; waitForInput is the one wait, woken by the
//   terminal or by a signal. A terminal that stops sending is gone: as if
//   it had hung up.
// - The frame's input is the held keys through the player's bindings (given
//   with each call) and the queued command keys (key_queue.h); the viewer's
//   keys are kept aside for the viewer to take each tick.
#pragma once
#include <cstdint>
#include <string>

#include "host/bindings.h"
#include "host/platform.h"
#include "host/terminal/console_keys.h"
#include "host/terminal/held_keys.h"
#include "host/terminal/key_decoder.h"
#include "host/terminal/key_queue.h"
#include "host/terminal/key_source.h"
#include "host/terminal/terminal_output.h"
#include "host/terminal/x11_watch.h"

struct TerminalKeys {
    static constexpr int ViewerKeyQueueSize = 16;

    // Set before startKeys.
    InputChoice choice = InputChoice::Auto;  // what --input asked for
    const ConsoleIoctls* consoleIoctls = &realConsoleIoctls();  // tests fake them

    bool reading = false;  // from startKeys until giveKeysBack
    KeySourceKind source = KeySourceKind::Guess;
    std::string refusal;  // why the source --input named was refused; empty when it was not
    KeyDecoder decoder{};
    HeldKeys held{};
    KeyQueue queue{};
    bool gone = false;  // the terminal stopped answering (end of input or an I/O error)
    bool kittyAnswered = false;
    bool attributesAnswered = false;
    bool tryWin32 = false;     // auto: win32-input-mode asked for; its first record switches to it
    bool win32On = false;      // CSI ?9001h written
    bool kittyPushed = false;  // the kitty flags pushed
    bool stepping = false;     // the last sample waited for a key event
    ConsoleKeys console{};
    XWatch x{};  // the X keyboard, watched off the frame loop
    XKeysOpener openX = openSystemXKeys;  // tests fake the X server
    bool xRateTaken = false;  // the X server's repeat delay given to the guess
    // While the X source cannot be read (its server stalls or is gone): what
    // the guess that stands in says; null otherwise.
    const char* xFallback = nullptr;
    // How the X source found the window, or why the guess was left where the
    // X keyboard was looked for; empty when there is nothing worth saying.
    std::string xNote;

    bool viewerKeysWanted = false;  // a viewer takes them: set by its first takeViewerKeys
    uint16_t viewerKeys[ViewerKeyQueueSize] = {};
    int viewerKeyCount = 0;
};

// Asks the terminal which key protocols it has, chooses the key source and
// sets it up; `keys.refusal` is set when the one --input named is not here.
void startKeys(TerminalKeys& keys, const TerminalOutput& out);
// The console keyboard in medium-raw mode and the terminal's settings to
// match: when the source is taken, and again after a stop gave them back.
void applyKeySourceMode(TerminalKeys& keys);
// Undoes what the key source turned on; the source's name stays.
void giveKeysBack(TerminalKeys& keys, const TerminalOutput& out);

// Reads everything the terminal has sent and decodes it into the queue.
void pumpKeys(TerminalKeys& keys);
// Blocks until the terminal sends something, a signal comes or the time is
// up (-1: no limit).
void waitForInput(const TerminalKeys& keys, int timeoutMs);
// How long a wait may last before a lone Escape is due; -1 when none is pending.
int keyWaitMs(const TerminalKeys& keys);
// A hang-up or termination, or a terminal that stopped sending.
bool quitRequested(const TerminalKeys& keys);

// A frame at speed: the held keys as buttons, the queued command keys.
void takeFrameInput(TerminalKeys& keys, const KeyBindings& bindings, FrameInput& input, int64_t now);
// A stepping frame: one queued key event (key_queue.h); false when none is queued.
bool takeSteppedInput(TerminalKeys& keys, const KeyBindings& bindings, FrameInput& input);
// The viewer's keys (Space . + - Esc) typed since the last call.
int takeViewerKeys(TerminalKeys& keys, uint16_t* out, int max);
