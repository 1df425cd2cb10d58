/*
 * Saves and undoes what the game changes in the terminal outside ncurses: the line modes, the
 * title stack, focus reporting and a size request. Each step that turns something on sets a flag
 * in the caller's TerminalRestore, and every undoing path reads those flags. armEmergencyRestore
 * turns the same undoing into bytes for the signal handler. takeBackAfterStop turns things on
 * again after a stop. restoreTerminalModes is the normal end: it runs after ncurses has given its
 * screen back and disarms the emergency copy.
 */
#include "host/terminal/terminal_restore.h"

#include <curses.h>
#include <unistd.h>

#include <string>

#include "host/terminal/screen_model.h"
#include "host/terminal/terminal_sequences.h"
#include "host/terminal/terminal_signals.h"
#include "host/terminal/terminal_size.h"

namespace {

// A false result means the size is unknown, and callers then skip whatever depends on it.
bool terminalSize(int& cols, int& rows) { return reportedTerminalSize(STDOUT_FILENO, cols, rows); }

std::string terminfoString(const char* name) {
    char* value = tigetstr(name);
    // A missing capability gives null and a non-string one gives -1; both become an empty string,
    // so appending it adds nothing.
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    return value;
}

std::string resizeRequest(int cols, int rows) {
    // Rows come before columns: asking for 100 x 30 gives the parameters 8;30;100.
    return "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(cols) + "t";
}

}  // namespace

void saveTerminalModes(TerminalRestore& restore) {
    // When stdin is not a terminal this stays false, so the end never calls tcsetattr and the
    // emergency restore gets no modes.
    restore.haveOriginalMode = tcgetattr(STDIN_FILENO, &restore.originalMode) == 0;
}

bool terminalKeepsTitles(const char* term) {
    if (term == nullptr) return true;
    const std::string name = term;
    // Matches the name itself or the name followed by a dash as a prefix: "st-256color" has no
    // title stack, but "stx" does.
    for (const char* without : {"rxvt", "st", "stterm"})
        if (name == without || name.rfind(std::string(without) + "-", 0) == 0) return false;
    return true;
}

void setTitle(TerminalRestore& restore, const TerminalOutput& out, const char16_t* title) {
    std::u16string text;
    // Control characters become spaces, so a BEL (0x07) in the title cannot end the sequence
    // early.
    for (const char16_t* p = title; *p != 0; ++p) text += *p < 0x20 ? u' ' : *p;
    // The title is pushed only once, so the end pops it exactly once.
    if (!restore.titlePushed) writeTerminal(out, TitlePush);
    restore.titlePushed = true;
    writeTerminal(out, "\x1b]2;" + toUtf8(text) + "\x07");
}

void askForSize(TerminalRestore& restore, const TerminalOutput& out, int cols, int rows) {
    int nowCols = 0, nowRows = 0;
    // Nothing is asked when the size is unknown or already big enough in both directions; a 90 x
    // 30 terminal asked for 80 x 25 is left alone.
    if (!terminalSize(nowCols, nowRows) || (nowCols >= cols && nowRows >= rows)) return;
    // xterm and some others resize on request; the rest ignore it.
    if (!restore.sizeRequested) {
        restore.originalCols = nowCols;
        restore.originalRows = nowRows;
    }
    restore.sizeRequested = true;
    writeTerminal(out, resizeRequest(cols, rows));
}

void noteGivenSize(TerminalRestore& restore) {
    // givenCols of 0 means the size is not noted yet; if reading the size fails it stays 0, and
    // the next resize tries again.
    if (restore.sizeRequested && restore.givenCols == 0) terminalSize(restore.givenCols, restore.givenRows);
}

void turnOnFocusReporting(TerminalRestore& restore, const TerminalOutput& out) {
    writeTerminal(out, FocusOn);
    restore.focusReporting = true;
}

void turnOffFocusReporting(TerminalRestore& restore, const TerminalOutput& out) {
    if (restore.focusReporting) writeTerminal(out, FocusOff);
    restore.focusReporting = false;
}

// The same undoing as a normal end, in its order.
void armEmergencyRestore(const TerminalRestore& restore, const TerminalOutput& out, const TakenModes& taken) {
    std::string bytes;
    if (taken.screen) {
        if (taken.win32) bytes += Win32Off;
        if (taken.kitty) bytes += KittyPop;
        if (restore.focusReporting) bytes += FocusOff;
        if (taken.palette) bytes += terminfoString("oc");
        bytes += terminfoString("sgr0") + terminfoString("cnorm") + terminfoString("rmcup");
    }
    // The signal handler gets this length, so a stop replays everything except the title pop.
    const size_t screenPart = bytes.size();  // what a stop gives back
    if (restore.titlePushed) bytes += TitlePop;
    setEmergencyRestore(terminalFd(out), bytes.data(), bytes.size(),
                        restore.haveOriginalMode ? &restore.originalMode : nullptr, screenPart);
}

void takeBackAfterStop(const TerminalRestore& restore, const TerminalOutput& out, const TakenModes& taken) {
    // Does nothing unless a stop actually gave the screen back.
    if (!takeGivenBack()) return;
    waitUntilForeground(terminalFd(out));
    std::string bytes = terminfoString("smcup") + terminfoString("civis");
    if (restore.focusReporting) bytes += FocusOn;
    if (taken.kitty) bytes += KittyPush;
    if (taken.win32) bytes += Win32On;
    writeTerminal(out, bytes);
}

void restoreTerminalModes(TerminalRestore& restore, const TerminalOutput& out) {
    if (restore.titlePushed) writeTerminal(out, TitlePop);
    restore.titlePushed = false;
    // The size the game asked for goes back, unless the user has changed it since.
    int cols = 0, rows = 0;
    // Example: the terminal was 80 x 24, the game asked for 100 x 30 and got it, and it is still
    // 100 x 30, so it goes back to 80 x 24. If the user has resized it to 120 x 40, it is left
    // alone.
    if (restore.sizeRequested && restore.givenCols > 0 && terminalSize(cols, rows) && cols == restore.givenCols &&
        rows == restore.givenRows && (cols != restore.originalCols || rows != restore.originalRows))
        writeTerminal(out, resizeRequest(restore.originalCols, restore.originalRows));
    restore.sizeRequested = false;
    // Line mode and echo as found; keys still on their way are not typed into the shell.
    if (restore.haveOriginalMode) tcsetattr(STDIN_FILENO, TCSAFLUSH, &restore.originalMode);
    restore.haveOriginalMode = false;
    // Disarmed last, so a fatal signal after a normal end does not undo everything a second time.
    clearEmergencyRestore();
}
