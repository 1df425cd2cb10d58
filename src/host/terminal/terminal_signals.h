// Signals while KOVA has the terminal. Installed by runTerminal for the whole
// run; the terminal platform reads what they noted.
//
// - SIGHUP (terminal closed) and SIGTERM are the console's close and shut-down
//   events: they go to the control handler the game installed, which ends the
//   loop at the end of the frame. A second one gives up waiting: the terminal
//   is restored at once and the process exits.
// - SIGINT and SIGQUIT are the console's Ctrl+C and Ctrl+Break: handed to the
//   control handler, which lets the game go on.
// - SIGWINCH and SIGCONT are noted for the next present.
// - Fatal signals (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, ...) write the
//   prepared restore bytes, put the saved terminal modes back, run the fatal
//   hook (the recorder saves its file) and then kill the process as before.
// - SIGXFSZ is ignored: a write past the file size limit fails instead.
// Every signal also writes a byte to a pipe, so a blocking wait wakes up.
#pragma once
#include <termios.h>

#include <cstddef>
#include <cstdint>

// The console's control events that the signals stand for.
namespace ControlEvent {
constexpr uint32_t CtrlC = 0;
constexpr uint32_t CtrlBreak = 1;
constexpr uint32_t Close = 2;
constexpr uint32_t Shutdown = 6;
}  // namespace ControlEvent

// Returns non-zero when the event was handled.
using ControlHandler = int (*)(uint32_t event);

void installTerminalSignals();
void removeTerminalSignals();

// The handler SIGHUP, SIGTERM, SIGINT and SIGQUIT go to; null for none.
void setSignalControlHandler(ControlHandler handler);
// The control event of the first SIGHUP/SIGTERM, or -1 when none came.
int64_t terminationEvent();
// Readable after any handled signal; drain it with drainSignalWake.
int signalWakeFd();
void drainSignalWake();
// True once after a SIGWINCH / SIGCONT came.
bool takeResized();
bool takeContinued();

// What a fatal signal must undo: `bytes` written to `fd`, then `mode` set on it.
// Copied; `mode` may be null. Call again whenever the terminal's state changes.
void setEmergencyRestore(int fd, const char* bytes, size_t length, const termios* mode);
void clearEmergencyRestore();
// Called from the fatal signal handler after the terminal is restored; must be
// async-signal-safe.
void setFatalHook(void (*hook)());
