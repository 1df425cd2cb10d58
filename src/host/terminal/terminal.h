// Playing in a terminal: the terminal backend of the platform layer.
#pragma once
#include "host/options.h"

// Runs the game (play, --record or --replay) in the terminal; returns the exit code.
int runTerminal(const Options& options);
