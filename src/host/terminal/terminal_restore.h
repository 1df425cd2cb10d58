// What the game changes about the terminal besides ncurses' screen, and the
// undoing of it on every way out. Driven by TerminalPlatform; the signal
// handlers (terminal_signals.h) play the undoing back when the game cannot.
//
// - Kept here: the terminal's modes as found, the pushed title, focus
//   reporting and the size the game asked for. The screen and the keys keep
//   what they turn on themselves; they pass it in as TakenModes wherever the
//   undoing must know it, so this part calls neither.
// - armEmergencyRestore prepares the bytes a fatal signal writes: the same
//   undoing as a normal end, in its order. The platform arms it again
//   whenever something is turned on.
// - A stop gives the screen part of it back (the signal handler);
//   takeBackAfterStop turns it all on again once the game runs on.
// - The size asked for goes back at the end only when the user has not
//   changed it since.
#pragma once
#include <termios.h>

#include "host/terminal/terminal_output.h"

struct TerminalRestore {
    termios originalMode{};
    bool haveOriginalMode = false;
    bool titlePushed = false;
    bool focusReporting = false;
    bool sizeRequested = false;
    int originalCols = 0;  // the size before the request
    int originalRows = 0;
    int givenCols = 0;  // the size the terminal took after the request; 0 before
    int givenRows = 0;
};

// What the other parts have turned on, as the undoing needs it.
struct TakenModes {
    bool screen;   // ncurses has the alternate screen
    bool win32;    // win32-input-mode is on
    bool kitty;    // the kitty key flags are pushed
    bool palette;  // colours 16-31 were set
};

// Keeps the terminal's modes as they are, for the end.
void saveTerminalModes(TerminalRestore& restore);
// Pushes the terminal's title (once) and sets it.
void setTitle(TerminalRestore& restore, const TerminalOutput& out, const char16_t* title);
// Whether a terminal of type `term` (TERM) keeps a stack of window titles, so
// the one found can be given back: rxvt-unicode and st have none, and there
// the title is left alone.
bool terminalKeepsTitles(const char* term);
// Asks the terminal to grow to cols x rows when it is smaller.
void askForSize(TerminalRestore& restore, const TerminalOutput& out, int cols, int rows);
// After a resize: the first size the terminal took after the request.
void noteGivenSize(TerminalRestore& restore);
// Focus reports, so that a key held while the window loses the focus is let go.
void turnOnFocusReporting(TerminalRestore& restore, const TerminalOutput& out);
void turnOffFocusReporting(TerminalRestore& restore, const TerminalOutput& out);
// Prepares what a fatal signal writes and sets.
void armEmergencyRestore(const TerminalRestore& restore, const TerminalOutput& out, const TakenModes& taken);
// A stop gave the screen back: the alternate screen, the hidden cursor and
// the modes again, once the game has the terminal (does nothing otherwise).
void takeBackAfterStop(const TerminalRestore& restore, const TerminalOutput& out, const TakenModes& taken);
// After ncurses has given its screen back: the title, the size, the modes as
// found (keys still on their way are not typed into the shell); disarms the
// emergency restore.
void restoreTerminalModes(TerminalRestore& restore, const TerminalOutput& out);
