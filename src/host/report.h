// The game-over report.
#pragma once
#include <cstddef>

#include "game/player.h"
#include "host/platform.h"

constexpr size_t ReportBufferSize = 256;
extern const char16_t ReportCaption[];

// Formats the report text into `buffer` (terminated); returns its length.
size_t formatReport(const PlayerState& player, char16_t* buffer);
// Shows the report; how the player closed it.
AfterReport showReport(Platform& platform, const PlayerState& player);
