// The headless runner's JSON: player 0's values after a frame (--trace) and
// the whole state at the end (--dump), each one line with its newline. Reads
// the game; changes nothing. The page's dump is the same text.
#pragma once
#include <string>

#include "core/step/game.h"
#include "host/headless/run_result.h"
#include "host/json_text.h"

// The trace's line of each frame. Kept between frames: the members are made
// at the first frame and later frames only change their numbers in place.
struct TraceWriter {
    OrderedJson value = OrderedJson::object();
    std::string line;
};
// The line of the frame just run, valid until the next call.
const std::string& traceLine(TraceWriter& trace, const Game& game);

std::string dumpText(const Game& game, const HeadlessResult& result);
