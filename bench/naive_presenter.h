// The presenter a first attempt would write: every frame rewrites all 4000
// cells, one cursor move per row and a colour change wherever the colour
// differs from the cell before. The yardstick for the terminal backend's
// diffed output, and the reference picture both must leave on screen.
#pragma once
#include <string>

#include "bench/vterm.h"
#include "host/terminal/screen_model.h"
#include "core/render/cells.h"

// Appends one frame's bytes for an 80 x 50 picture at the top-left corner.
void presentNaive(const Cell* cells, ColourDepth depth, std::string& out);

// What the terminal backend means a cell to look like.
VtCell expectedLook(const Cell& cell, ColourDepth depth);

// Same picture: same character and background; the foreground and weight
// only where a character is visible.
bool looksSame(const VtCell& shown, const VtCell& wanted);

// The first cell (row * 80 + column) of `term`, seen from (row0, col0), that
// differs from the picture; -1 when all 4000 agree.
int firstDifference(const VTerm& term, int row0, int col0, const Cell* cells, ColourDepth depth);
