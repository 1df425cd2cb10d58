// The actor pool and its two effects: the line-clear burst and the all-clear
// banner. Started by the phase machine; run by the game's frame step after both players.
#include "core/data/shapes.h"
#include "core/data/sprites.h"
#include "core/field/field.h"
#include "core/fx/effects.h"
#include "core/render/queue.h"
#include "core/render/view.h"

const uint8_t bannerColours[5] = {12, 14, 10, 11, 9};

namespace {

constexpr uint16_t ParticleDepth = 108;
constexpr uint16_t BannerDepth = 115;
constexpr int BannerFireworkFrames = 32;
constexpr int BannerLifetime = 60;

// Integer part replaced, fraction cleared.
int32_t fixedFrom(int whole) { return withInt(0, static_cast<int16_t>(whole)); }

// 16.16 positions wrap at 32 bits like the rest of the game's arithmetic.
int32_t addWrapped(int32_t value, int32_t delta) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(delta));
}

// The removed block as kind and flags; attr bit 0x02 carries no meaning here.
uint16_t blockCodeOf(const FieldCell& cell) {
    return static_cast<uint16_t>(((cell.attr & ~0x02) << 8) + cell.colour);
}

}  // namespace

Actor* spawnActor(ActorPool& pool, ActorKind kind) {
    for (Actor& actor : pool) {
        if (actor.kind != ActorKind::Free) continue;
        actor.kind = kind;
        actor.player = 0;
        actor.sprite = nullptr;
        actor.age = 0;
        actor.colour = 0;
        actor.x = 0;
        actor.y = 0;
        return &actor;
    }
    return nullptr;
}

void freeActor(Actor& actor) { actor = Actor{}; }

// The angles sweep along the row so that the particles spray out in a fan.
void spawnLineBurst(ActorPool& pool, const PlayerState& player, int row, int k) {
    const int x0 = player.originX - (player.visibleCols / 2) * 16;
    const int y0 = player.originY - 16 * row - 8;
    uint32_t angleA = static_cast<uint32_t>(x0 * 13107);
    uint32_t angleB = 419424;
    for (int i = 1; i <= player.cols - 2; ++i, angleA += 209712, angleB += 838848) {
        const uint8_t a1 = static_cast<uint8_t>(angleA >> 16);
        const uint8_t a2 = static_cast<uint8_t>(angleB >> 16);
        const int32_t c1 = -cosine(a1) >> 8;
        const int32_t c2 = -cosine(a2) >> 8;
        const int32_t s2 = sine(a2) >> 8;

        Actor* actor = spawnActor(pool, ActorKind::Particle);
        if (actor == nullptr) continue;
        actor->player = player.index;
        actor->x = fixedFrom(x0 + 16 * (i - 1));
        actor->y = fixedFrom(y0);
        actor->sprite = &blockSprites[0];
        actor->vx = static_cast<int16_t>(c1 + (k / 2 + 1) * c2);
        actor->vy = static_cast<int16_t>((k - 24) * 64 + s2 + 18);  // 18: sine(3) >> 8
        actor->shadeTimer = 30;
        actor->blockCode = blockCodeOf(cellAt(player, row, i));
    }
}

void spawnAllClearBanner(ActorPool& pool, EffectClock clock, const PlayerState& player) {
    Actor* actor = spawnActor(pool, ActorKind::Banner);
    if (actor == nullptr) return;
    actor->player = player.index;
    actor->x = fixedFrom(player.originX);
    actor->y = fixedFrom(player.originY - (player.visibleRows / 2) * 16 - 8);
    actor->sprite = &burstSprite;
    // Never shown, but the draw advances the effect random numbers.
    actor->colour = static_cast<uint16_t>(bannerColours[effectRandom(clock, 5)] << 8);
    actor->age = 0;
}

void particleStep(Actor& actor, DrawQueueStorage& queue) {
    actor.y = addWrapped(actor.y, actor.vy * 256);
    actor.vy = static_cast<int16_t>(actor.vy + 128);
    actor.x = addWrapped(actor.x, actor.vx * 256);

    const int shade = shadeFromTimer(actor.shadeTimer);
    const uint8_t colourIndex = shapeColours[actor.blockCode & 0x0F];
    const int16_t x = fixedInt(actor.x);
    const int16_t y = fixedInt(actor.y);
    queueSprite(queue, actor.sprite, x, y, ParticleDepth, 0, static_cast<uint16_t>(shade * 256 + colourIndex),
                DrawTile | DrawShade, ScaleOne, ScaleOne, NoPlayer);

    // Off the bottom, or left of -32 / right of 863 (one unsigned test).
    if (y >= 432 || static_cast<uint16_t>(x + 32) >= 896) freeActor(actor);
}

void bannerStep(Actor& actor, DrawQueueStorage& queue, EffectClock clock) {
    actor.colour = static_cast<uint16_t>((actor.colour & 0xFF00) | bannerColours[effectRandom(clock, 5)]);
    const int16_t x = fixedInt(actor.x);
    const int16_t y = fixedInt(actor.y);
    if (actor.age < BannerFireworkFrames)
        queueSprite(queue, actor.sprite, x, static_cast<int16_t>(y + 32), BannerDepth, actor.age, actor.colour, 0,
                    ScaleOne, ScaleOne, NoPlayer);
    // Reads loopCounter on purpose: the text blinks with the frame loop.
    const uint16_t textColour = clock.loopCounter % 4 == 0 ? 6 : 7;
    queueSprite(queue, &bravoSprite, x, static_cast<int16_t>(y - 16), BannerDepth, 0, textColour, 0, ScaleOne,
                ScaleOne, NoPlayer);
    if (++actor.age >= BannerLifetime) freeActor(actor);
}

void runActors(ActorPool& pool, DrawQueueStorage& queue, EffectClock clock) {
    for (Actor& actor : pool) {
        switch (actor.kind) {
        case ActorKind::Particle: particleStep(actor, queue); break;
        case ActorKind::Banner: bannerStep(actor, queue, clock); break;
        case ActorKind::Free: break;
        }
    }
}

int liveActorCount(const ActorPool& pool) {
    int live = 0;
    for (const Actor& actor : pool) live += actor.kind != ActorKind::Free;
    return live;
}
