// Playing in a Windows console: the entry of the Windows backend, called by
// main() in place of the terminal on Windows builds.
#pragma once
#include "host/options.h"

// Standard output and error in binary mode: "\n" stays "\n", so the headless
// runner prints the same bytes as on every other system.
void setUpWindowsStreams();
// Runs the game (play, --record or --replay) in the console; returns the exit code.
int runWindows(const Options& options);
