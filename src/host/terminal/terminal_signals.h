// Signals while KOVA has the terminal. Installed by runTerminal for the whole
// run; the terminal platform reads what they noted.
//
// - SIGHUP (terminal closed) and SIGTERM ask the game to end: the platform's
//   sample reports it and the loop ends at the end of the frame. Every other signal that would end the
//   process (SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR,
//   SIGSTKFLT, the real-time ones) does as SIGTERM; the exit code is 128 + the
//   first one. A second one gives up waiting: the terminal is restored at once
//   (bounded writes) and the process exits with the first one's code. The
//   first arms a watchdog (alarm) that is that second request when the game
//   has not given the terminal back two seconds later: a terminal that stopped
//   reading never holds the game.
// - SIGPIPE is ignored: a write to a closed pipe fails instead.
// - SIGTSTP, SIGTTIN, SIGTTOU: the terminal is given back while the process
//   is stopped; takeGivenBack tells the platform to take it again.
// - SIGINT and SIGQUIT (Ctrl+C, Ctrl+\ while raw mode is off): the game goes on.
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

void installTerminalSignals();
void removeTerminalSignals();

// The first ending signal (SIGHUP, SIGTERM, ...), 0 when none came.
int terminationSignal();
// Readable after any handled signal; drain it with drainSignalWake.
int signalWakeFd();
void drainSignalWake();
// True once after a SIGWINCH / SIGCONT came.
bool takeResized();
bool takeContinued();
// True once after a stop signal gave the terminal back.
bool takeGivenBack();
// Returns once the process group has the terminal on `fd` (stopping until then).
void waitUntilForeground(int fd);

// What a fatal signal must undo: `bytes` written to `fd`, then `mode` set on it.
// Copied; `mode` may be null. Call again whenever the terminal's state changes.
// A stop writes only the first `screenLength` bytes (the title stays).
void setEmergencyRestore(int fd, const char* bytes, size_t length, const termios* mode, size_t screenLength);
void clearEmergencyRestore();
// Called from the fatal signal handler after the terminal is restored; must be
// async-signal-safe.
void setFatalHook(void (*hook)());
// Gives the keyboard back (the virtual console's mode): run first by a fatal
// signal, a second request to end and a stop; async-signal-safe, and
// harmless when there is nothing to give back. Null for none.
void setKeyboardRestore(void (*restore)());
