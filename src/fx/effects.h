// The actor pool and its effects; the effect random numbers and the sine table.
#pragma once
#include <cstdint>

#include "game/player.h"
#include "render/cells.h"

struct Actor;
using ActorCallback = void (*)(Actor&);

struct Actor {
    ActorCallback callback;
    PlayerState* player;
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
extern Actor ActorPool[ActorPoolSize];
extern uint32_t effectRngState;
// Colour indices of the all-clear banner's burst: bright red, yellow, green, cyan, blue.
extern const uint8_t bannerColours[5];

Actor* spawnActor(ActorCallback callback);
void freeActor(Actor& actor);
void spawnLineBurst(PlayerState& player, int row, int k);
void spawnAllClearBanner(PlayerState& player);
void particleStep(Actor& actor);
void bannerStep(Actor& actor);
// Runs every live actor's callback in slot order.
void runActors();
int liveActorCount();

int32_t cosine(uint8_t angle);
int32_t sine(uint8_t angle);
struct Fixed64 {
    uint32_t high;
    uint32_t low;
};
Fixed64 mulFixed64(int32_t p, int32_t q);
uint32_t effectRandom(uint32_t n);
