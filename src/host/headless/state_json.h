// The headless runner's JSON: player 0's values after a frame (--trace) and
// the whole state at the end (--dump), each one line with its newline. Reads
// the game; changes nothing. The page's dump is the same text.
#pragma once
#include <memory>
#include <string>

#include "game/game.h"
#include "host/headless/run_result.h"

// Writes the trace's lines, one per frame; keeps its JSON value between
// frames, so that a long run does not build a new one each frame.
class TraceWriter {
public:
    TraceWriter();
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // The line of the frame just run, valid until the next call.
    const std::string& line(const Game& game);

private:
    struct Value;
    std::unique_ptr<Value> value_;
    std::string line_;
};

std::string dumpText(const Game& game, const HeadlessResult& result);
