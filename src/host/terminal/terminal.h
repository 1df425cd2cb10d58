// Playing in a terminal: the terminal backend of the platform layer.
#pragma once
#include "host/options.h"

// Runs the game (play, --record or --replay) in the terminal; returns the exit code:
// 0 the player left (Escape, or the game-over report closed), 1 a failure (also a
// recording not saved whole), 2 refused before the start, 129 the terminal hung up
// or went away (SIGHUP, or reads failing), 143 SIGTERM, 128 + N any other signal N
// that ends the game. A fatal signal kills the
// process with that signal once the terminal is restored.
int runTerminal(const Options& options);
