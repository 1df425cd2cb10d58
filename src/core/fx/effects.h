// The actor pool and its effects; the effect random numbers and the sine table.
// Effects are started by the phase machine when a lock clears rows, and run
// by the game's frame step after both players. They draw through the draw
// queue and change nothing else of the game.
#pragma once
#include <cstdint>

#include "core/render/cells.h"
#include "core/render/queue.h"
#include "core/state/player.h"

enum class ActorKind : uint8_t { Free, Particle, Banner };

struct Actor {
    ActorKind kind;  // Free: the slot is unused
    uint8_t player;
    const Sprite* sprite;
    uint16_t age;
    uint16_t colour;
    int32_t x;
    int32_t y;
    int16_t vx;
    int16_t vy;
    int16_t shadeTimer;
    uint16_t blockCode;
};

constexpr int ActorPoolSize = 276;
using ActorPool = Actor[ActorPoolSize];

// What a running effect reads and changes besides its pool and the queue.
struct EffectClock {
    uint32_t& effectRngState;
    uint32_t loopCounter;  // read on purpose: effects follow the frame loop
};

// Colour indices of the all-clear banner's burst: bright red, yellow, green, cyan, blue.
extern const uint8_t bannerColours[5];

// The first free slot, taken for `kind`; null when the pool is full.
Actor* spawnActor(ActorPool& pool, ActorKind kind);
void freeActor(Actor& actor);
// Before row `row` of the well is emptied: it is the k-th full row of the lock.
void spawnLineBurst(ActorPool& pool, const PlayerState& player, int row, int k);
void spawnAllClearBanner(ActorPool& pool, EffectClock clock, const PlayerState& player);
void particleStep(Actor& actor, DrawQueueStorage& queue);
void bannerStep(Actor& actor, DrawQueueStorage& queue, EffectClock clock);
// Runs every live actor in slot order.
void runActors(ActorPool& pool, DrawQueueStorage& queue, EffectClock clock);
int liveActorCount(const ActorPool& pool);

int32_t cosine(uint8_t angle);
int32_t sine(uint8_t angle);
struct Fixed64 {
    uint32_t high;
    uint32_t low;
};
Fixed64 mulFixed64(int32_t p, int32_t q);
uint32_t effectRandom(EffectClock clock, uint32_t n);
