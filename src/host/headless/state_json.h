// The headless runner's JSON: player 0's values after a frame (--trace) and
// the whole state at the end (--dump). Reads the game; changes nothing.
#pragma once
#include "core/step/game.h"
#include "host/headless/json.h"
#include "host/headless/run_result.h"

void writeTrace(JsonWriter& json, const Game& game);
void writeDump(JsonWriter& json, const Game& game, const HeadlessResult& result);
