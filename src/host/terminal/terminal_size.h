// The terminal's size as the game uses it. Called by the terminal's screen
// when it takes the terminal and on every present, and by the restore.
//
// - Clamped to what the game draws (the picture and room for a panel beside
//   it): ncurses keeps a few cells per position of the screen it manages, so
//   a terminal of 8000 x 8000 (or 65535 x 65535) is just "large enough", with
//   memory and work flat.
// - Without a controlling terminal (after setsid) no SIGWINCH comes: the size
//   is then looked at once a second.
#pragma once
#include <cstdint>

constexpr int MaxManagedCols = 240;
constexpr int MaxManagedRows = 120;
constexpr int64_t SizePollNs = 1'000'000'000;

// The size of the terminal on `fd`, clamped; false when it has none.
bool managedTerminalSize(int fd, int& cols, int& rows);
// The size as the terminal reports it, unclamped.
bool reportedTerminalSize(int fd, int& cols, int& rows);
// True when `fd` is this process's controlling terminal (SIGWINCH reaches it).
bool isControllingTerminal(int fd);

// Once a second when there is no SIGWINCH to wait for.
struct SizePoll {
    bool needed = false;
    int64_t next = 0;
};
// True when it is time to look at the size again.
bool sizePollDue(SizePoll& poll, int64_t now);
