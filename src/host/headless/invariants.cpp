#include "host/headless/invariants.h"

#include <cstdio>
#include <cstring>

#include "field/field.h"
#include "fx/effects.h"
#include "render/queue.h"

namespace {

bool fail(char* problem, size_t room, const char* what, long value, long limit) {
    std::snprintf(problem, room, "%s is %ld, more than %ld", what, value, limit);
    return false;
}

bool isWallOrFloor(int row, int column) { return row == 0 || column == 0 || column == WellCols - 1; }

// A well's walls and floor as resetGrid made them.
bool wellIntact(const PlayerState& player, char* problem, size_t room) {
    if (player.cells == nullptr) return true;  // not created yet
    for (int row = 0; row < WellRows; ++row) {
        for (int column = 0; column < WellCols; ++column) {
            if (!isWallOrFloor(row, column)) continue;
            const FieldCell& cell = cellAt(player, row, column);
            if (cell.colour != 1 || cell.attr != 0) {
                std::snprintf(problem, room, "well %d cell row %d column %d is attr %d colour %d, not a wall",
                              player.index, row, column, cell.attr, cell.colour);
                return false;
            }
        }
    }
    return true;
}

}  // namespace

void takeInvariantBaseline(InvariantBaseline& baseline) {
    std::memcpy(&baseline.player1, &players[1], sizeof baseline.player1);
    std::memcpy(baseline.well1, wellStorage + WellCells, sizeof baseline.well1);
}

bool checkInvariants(const InvariantBaseline& baseline, char* problem, size_t room) {
    const PlayerState& p = players[0];
    if (p.level > MaxLevel) return fail(problem, room, "level", p.level, MaxLevel);
    if (p.score > MaxScore) return fail(problem, room, "score", static_cast<long>(p.score), MaxScore);
    if (p.grade > MaxGrade) return fail(problem, room, "grade", p.grade, MaxGrade);
    if (!clockAtMost(p.clock, MaxClock) || p.clock.seconds > 59 || p.clock.frames > 59) {
        std::snprintf(problem, room, "clock is %d:%02d:%02d, past 40:39:59", p.clock.minutes, p.clock.seconds,
                      p.clock.frames);
        return false;
    }
    if (DrawQueue.count > DrawQueueSize) return fail(problem, room, "draw queue", DrawQueue.count, DrawQueueSize);
    if (liveActorCount() > ActorPoolSize) return fail(problem, room, "live actors", liveActorCount(), ActorPoolSize);
    for (const PlayerState& player : players)
        if (!wellIntact(player, problem, room)) return false;
    if (std::memcmp(wellStorage + WellCells, baseline.well1, sizeof baseline.well1) != 0) {
        std::snprintf(problem, room, "well 1 changed");
        return false;
    }
    // Nothing writes player 1 after start-up, its padding included, so a byte
    // compare catches any write at all.
    if (std::memcmp(&players[1], &baseline.player1, sizeof baseline.player1) != 0) {  // NOLINT(bugprone-suspicious-memory-comparison)
        std::snprintf(problem, room, "player 1 changed");
        return false;
    }
    return true;
}
