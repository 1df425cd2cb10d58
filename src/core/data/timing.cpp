/*
 * Expands short step lists, each holding a frame count up to its last level, into the clear, spawn
 * and lock delays for levels 500 to 1000.
 */
#include "core/data/timing.h"

#include <array>
#include <cstddef>

namespace {

// A table for levels 500 to 1000 from (last level, frames) steps.
struct Step {
    int lastLevel;
    uint8_t frames;
};

template <std::size_t N>
constexpr std::array<uint8_t, 501> levelTable(const Step (&steps)[N]) {
    std::array<uint8_t, 501> table{};
    std::size_t s = 0;
    for (int level = 500; level <= 1000; ++level) {
        while (level > steps[s].lastLevel) ++s;
        table[level - 500] = steps[s].frames;
    }
    return table;
}

constexpr Step ClearSteps[] = {{600, 25}, {700, 16}, {800, 12}, {1000, 6}};
constexpr Step SpawnSteps[] = {{700, 25}, {800, 16}, {1000, 12}};
constexpr Step LockSteps[] = {{900, 30}, {1000, 17}};

}  // namespace

const std::array<uint8_t, 501> clearDelayTable = levelTable(ClearSteps);
const std::array<uint8_t, 501> spawnDelayTable = levelTable(SpawnSteps);
const std::array<uint8_t, 501> lockDelayTable = levelTable(LockSteps);
