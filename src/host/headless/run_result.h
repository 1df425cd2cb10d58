// What a headless run leaves: what the runner returns and the JSON reports.
#pragma once
#include <cstdint>
#include <string>

#include "host/run_end.h"

struct HeadlessResult {
    RunEnd end;
    uint32_t frames;  // loopCounter at the end
    bool hasReport;
    std::u16string report;  // the game-over report text
    bool stepMode;  // frame stepping was on at the end
    bool stepped;  // frame stepping was on in some frame
};
