// The process ids above this one: the parent, its parent and so on. Called by
// the X key source at start-up, to find the terminal's window when WINDOWID
// does not name it (the terminal is one of the game's ancestors).
//
// Design decisions:
// - Linux only: read from /proc/<pid>/stat, the parent id after the last ')'
//   (the command name may hold spaces and parentheses). Elsewhere, or without
//   /proc, the list is empty and the caller treats the window as unknown.
// - Fixed size, nearest first, stopping before pid 1 (init owns no window)
//   and at a loop, which a racing /proc could show.
#pragma once

constexpr int MaxAncestors = 64;

// Fills `pids` with the ancestors of `pid`, nearest first; returns how many.
int processAncestors(long pid, long pids[MaxAncestors]);
// The parent id named by one /proc/<pid>/stat line; 0 when it cannot be read.
long parentFromStat(const char* stat);
