// The game's own way to the terminal. Opened by TerminalPlatform when it
// starts and handed to its parts; ncurses and the parts' own sequences
// (the key protocols, the title, the modes) all write through it.
//
// - A file description of its own (the terminal opened again by name): its
//   flags are the game's alone. Another program that set the shared one
//   non-blocking cannot make the game spin in failed writes, and the game
//   changes nothing the shell shares.
// - Where the terminal has no name to open, a copy of standard output.
// - Writes wait for the terminal to take them (poll), never spin.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

struct TerminalOutput {
    int fd = -1;
    std::FILE* file = nullptr;  // for ncurses; on `fd`
};

// Opens the terminal on standard output; false when it cannot (then write to
// standard output itself).
bool openTerminalOutput(TerminalOutput& output);
void closeTerminalOutput(TerminalOutput& output);
// Writes all of `bytes`, waiting while the terminal is full; false when it fails.
bool writeTerminalBytes(int fd, const char* bytes, size_t length);
// The descriptor to write to: the output's own, else standard output.
int terminalFd(const TerminalOutput& output);
// Writes a sequence of the game's own, after what ncurses has buffered.
void writeTerminal(const TerminalOutput& output, const std::string& bytes);
