/*
 * Checks after a step that player 0's level, score, grade and clock, the draw queue count and the
 * live actor count stay within their limits. It also checks that both wells keep their walls and
 * floor, and that player 1 is unchanged from a baseline. takeInvariantBaseline must run before
 * checkInvariants is first called. Each failure writes one message into the caller's buffer of
 * `room` bytes and returns false, and the first failing check decides the message.
 */
#include "host/headless/invariants.h"

#include <cstdio>
#include <cstring>

#include "core/field/field.h"
#include "core/fx/effects.h"
#include "core/render/queue.h"

namespace {

// Values are passed as long for the %ld format, so every caller widens its value to long.
bool fail(char* problem, size_t room, const char* what, long value, long limit) {
    std::snprintf(problem, room, "%s is %ld, more than %ld", what, value, limit);
    return false;
}

// Row 0 is the floor and the first and last columns are walls; no other row is checked.
bool isWallOrFloor(int row, int column) { return row == 0 || column == 0 || column == WellCols - 1; }

// A well's walls and floor as resetGrid made them.
bool wellIntact(const PlayerState& player, char* problem, size_t room) {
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

void takeInvariantBaseline(const Game& game, InvariantBaseline& baseline) {
    // Copies the whole player 1 struct, padding included, for the byte comparisons below.
    std::memcpy(&baseline.player1, &game.players[1], sizeof baseline.player1);
}

bool checkInvariants(const Game& game, const InvariantBaseline& baseline, char* problem, size_t room) {
    const PlayerState& p = game.players[0];
    if (p.level > MaxLevel) return fail(problem, room, "level", p.level, MaxLevel);
    if (p.score > MaxScore) return fail(problem, room, "score", static_cast<long>(p.score), MaxScore);
    if (p.grade > MaxGrade) return fail(problem, room, "grade", p.grade, MaxGrade);
    // The clock fails if it is past MaxClock or if its seconds or frames field is above 59.
    if (!clockAtMost(p.clock, MaxClock) || p.clock.seconds > 59 || p.clock.frames > 59) {
        std::snprintf(problem, room, "clock is %d:%02d:%02d, past 40:39:59", p.clock.minutes, p.clock.seconds,
                      p.clock.frames);
        return false;
    }
    const uint32_t queued = game.drawQueue.count;
    if (queued > DrawQueueSize) return fail(problem, room, "draw queue", queued, DrawQueueSize);
    const int live = liveActorCount(game.actorPool);
    if (live > ActorPoolSize) return fail(problem, room, "live actors", live, ActorPoolSize);
    for (const PlayerState& player : game.players)
        if (!wellIntact(player, problem, room)) return false;
    // Nothing writes player 1 or its well after start-up, its padding
    // included, so a byte compare catches any write at all.
    if (std::memcmp(game.players[1].cells, baseline.player1.cells, sizeof baseline.player1.cells) != 0) {
        std::snprintf(problem, room, "well 1 changed");
        return false;
    }
    if (std::memcmp(&game.players[1], &baseline.player1, sizeof baseline.player1) != 0) {  // NOLINT(bugprone-suspicious-memory-comparison)
        std::snprintf(problem, room, "player 1 changed");
        return false;
    }
    return true;
}
