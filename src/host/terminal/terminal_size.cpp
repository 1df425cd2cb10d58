/*
 * Reads the terminal's size through TIOCGWINSZ, clamped or not, and paces size polls for terminals
 * that send no resize signal.
 */
#include "host/terminal/terminal_size.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

bool reportedTerminalSize(int fd, int& cols, int& rows) {
    winsize ws{};
    // A zero width or height counts as no size; cols and rows are then left untouched.
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    cols = ws.ws_col;
    rows = ws.ws_row;
    return true;
}

bool managedTerminalSize(int fd, int& cols, int& rows) {
    if (!reportedTerminalSize(fd, cols, rows)) return false;
    cols = std::min(cols, MaxManagedCols);
    rows = std::min(rows, MaxManagedRows);
    return true;
}

bool isControllingTerminal(int fd) { return tcgetpgrp(fd) >= 0; }

bool sizePollDue(SizePoll& poll, int64_t now) {
    if (!poll.needed || now < poll.next) return false;
    // The next look is timed from now, not from the missed deadline, so a late call never makes
    // polls pile up.
    poll.next = now + SizePollNs;
    return true;
}
