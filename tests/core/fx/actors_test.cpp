/*
 * Checks the actor pool and its two effects: the line-clear burst, one particle per column of a
 * cleared row, and the all-clear banner. Tests spawn through `spawnLineBurst`,
 * `spawnAllClearBanner` and `spawnActor`, then either step one actor with the fixture's `step` or
 * run the whole pool with `runActors`. Each run is checked for positions, velocities, queued draw
 * items, slot use and freeing. Actor positions are fixed point with `One` as a whole pixel, and
 * `fixedInt` gives the whole part.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/data/sprites.h"
#include "core/field/field.h"
#include "core/fx/effects.h"
#include "core/render/queue.h"
#include "core/step/game.h"
#include "support/game_fixture.h"

namespace {

constexpr int32_t One = 0x10000;

class ActorTest : public ::testing::Test {
protected:
    void SetUp() override { kovatest::freshGame(game); }
    void fillRow(int row, uint8_t colour) {
        for (int c = 1; c <= 10; ++c) cellAt(player, row, c).colour = colour;
    }
    // Hands the step the game's effect RNG state and loop counter; after a banner step the colour
    // draw shows in `game.effectRngState`.
    EffectClock clock() { return EffectClock{game.effectRngState, game.loopCounter}; }
    // Runs one actor step, as the frame's run of the actors does, and returns what it queued.
    std::vector<DrawItem> step(Actor& actor) {
        DrawQueueStorage& queue = game.drawQueue;
        // Resetting `count` keeps only this step's items in view; older items are not cleared.
        queue.count = 0;
        switch (actor.kind) {
            case ActorKind::Particle: particleStep(actor, queue); break;
            case ActorKind::Banner: bannerStep(actor, queue, clock()); break;
            case ActorKind::Free: ADD_FAILURE() << "stepping a free slot"; break;
        }
        return {queue.items, queue.items + queue.count};
    }
    // Takes every free slot; the fillers are never run, only counted.
    void occupyAllSlots() {
        // `spawnActor` returns null once no free slot remains, so the loop ends with all
        // `ActorPoolSize` slots taken.
        while (spawnActor(pool, ActorKind::Banner) != nullptr) {
        }
    }
    // A slot as occupyAllSlots left it.
    static bool isFiller(const Actor& a) { return a.kind == ActorKind::Banner && a.sprite == nullptr; }
    Game game;
    PlayerState& player = game.players[0];
    ActorPool& pool = game.actorPool;
};

// Expected pixel x and velocities for one column of a burst.
struct BurstColumn {
    int16_t x;
    int16_t vx;
    int16_t vy;
};

// Player 0, lowest row of a removal (k = 0).
const std::vector<BurstColumn> burstRow = {
    {30, -509, -1481}, {46, -479, -1403}, {62, -431, -1342}, {78, -360, -1293}, {94, -276, -1266},
    {110, -186, -1265}, {126, -95, -1290}, {142, -22, -1333}, {158, 39, -1398}, {174, 80, -1475},
};

// The ten columns take slots 0 to 9 in column order, 16 pixels apart from x 30, at y 366 for row
// 1.
TEST_F(ActorTest, BurstGivesEachColumnItsParticle) {
    fillRow(1, 0x12);
    spawnLineBurst(pool, player, 1, 0);
    ASSERT_EQ(liveActorCount(pool), 10);
    for (int i = 0; i < 10; ++i) {
        const Actor& a = pool[i];
        EXPECT_EQ(a.kind, ActorKind::Particle);
        EXPECT_EQ(a.player, 0);
        EXPECT_EQ(a.sprite, &blockSprites[0]);
        EXPECT_EQ(a.x, burstRow[i].x * One) << "column " << i + 1;
        EXPECT_EQ(a.y, 366 * One) << "column " << i + 1;
        EXPECT_EQ(a.vx, burstRow[i].vx) << "column " << i + 1;
        EXPECT_EQ(a.vy, burstRow[i].vy) << "column " << i + 1;
        EXPECT_EQ(a.shadeTimer, 30);
        EXPECT_EQ(a.blockCode, 0x12);
    }
    // The particles name the player whose row they came from.
    spawnLineBurst(pool, game.players[1], 1, 0);
    ASSERT_EQ(liveActorCount(pool), 20);
    for (int i = 10; i < 20; ++i) EXPECT_EQ(pool[i].player, 1) << "slot " << i;
}

// k, the row's place within one removal, adds 64 to every vy per step of k. From k 2 the spread
// widens, so column 1 goes from -509 to -763 and column 10 from 80 to 332, while the row sets only
// y.
TEST_F(ActorTest, HigherRowsOfOneRemovalJumpLowerAndSprayWider) {
    struct Case {
        int row;
        int k;
        int16_t vxColumn1;
        int16_t vxColumn10;
        int vyExtra;
    };
    const std::vector<Case> cases = {
        {1, 0, -509, 80, 0}, {5, 1, -509, 80, 64}, {6, 2, -763, 332, 128}, {20, 3, -763, 332, 192},
    };
    for (const Case& c : cases) {
        SetUp();
        spawnLineBurst(pool, player, c.row, c.k);
        ASSERT_EQ(liveActorCount(pool), 10);
        EXPECT_EQ(pool[0].vx, c.vxColumn1) << "k " << c.k;
        EXPECT_EQ(pool[9].vx, c.vxColumn10) << "k " << c.k;
        for (int i = 0; i < 10; ++i) EXPECT_EQ(pool[i].vy, burstRow[i].vy + c.vyExtra) << "k " << c.k;
        // Row 20 gives 390 - 320 - 8 = 62.
        EXPECT_EQ(fixedInt(pool[0].y), 390 - 16 * c.row - 8);
    }
}

TEST_F(ActorTest, ParticleRemembersItsBlock) {
    cellAt(player, 4, 1) = FieldCell{0x03, 0x12, 0, 0, 0};  // attr bit 0x02 is dropped
    cellAt(player, 4, 10).colour = 0x87;                     // still flashing O block
    spawnLineBurst(pool, player, 4, 0);
    // With bit 0x02 dropped, the remaining 0x01 sits in the high byte over 0x12, giving 0x0112.
    // Slot 5 is the empty column 6 and gets 0, and the flashing cell keeps 0x87.
    EXPECT_EQ(pool[0].blockCode, 0x0112);
    EXPECT_EQ(pool[5].blockCode, 0);
    EXPECT_EQ(pool[9].blockCode, 0x87);
}

TEST_F(ActorTest, FullPoolSkipsParticlesSilently) {
    occupyAllSlots();
    spawnLineBurst(pool, player, 1, 0);
    // The banner finds no slot either, so it leaves the effect RNG untouched.
    spawnAllClearBanner(pool, clock(), player);
    EXPECT_EQ(liveActorCount(pool), ActorPoolSize);
    EXPECT_TRUE(std::all_of(pool, pool + ActorPoolSize, isFiller));
    EXPECT_EQ(game.effectRngState, 0u);  // no banner, no colour drawn
}

TEST_F(ActorTest, NearlyFullPoolGivesTheFirstColumnsOnly) {
    occupyAllSlots();
    // Three freed slots, far apart, take columns 1 to 3 in slot order, and the other columns find
    // no slot.
    for (int slot : {7, 100, 275}) freeActor(pool[slot]);
    spawnLineBurst(pool, player, 1, 0);
    const int slots[3] = {7, 100, 275};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pool[slots[i]].kind, ActorKind::Particle);
        EXPECT_EQ(fixedInt(pool[slots[i]].x), burstRow[i].x);
        EXPECT_EQ(pool[slots[i]].vx, burstRow[i].vx);
    }
}

// Slots are taken lowest first; a freed slot is zeroed and is the first one taken again.
TEST_F(ActorTest, FreedEntryIsClearedAndTakenAgain) {
    Actor* first = spawnActor(pool, ActorKind::Banner);
    Actor* second = spawnActor(pool, ActorKind::Banner);
    ASSERT_EQ(first, &pool[0]);
    ASSERT_EQ(second, &pool[1]);
    first->player = 1;
    first->vx = 5;
    first->blockCode = 9;
    freeActor(*first);
    EXPECT_EQ(first->kind, ActorKind::Free);
    EXPECT_EQ(first->player, 0);
    EXPECT_EQ(first->vx, 0);
    EXPECT_EQ(first->blockCode, 0);
    EXPECT_EQ(spawnActor(pool, ActorKind::Particle), first);
    EXPECT_EQ(first->kind, ActorKind::Particle);
}

TEST_F(ActorTest, ParticleFliesUpThenOffTheLeftEdge) {
    fillRow(1, 0x12);  // I blocks
    spawnLineBurst(pool, player, 1, 0);
    Actor& particle = pool[0];
    int steps = 0;
    int highest = 1000;
    std::vector<DrawItem> drawn;
    // The 100-step cap only guards the loop; the particle frees itself after 32 steps.
    while (particle.kind != ActorKind::Free && steps < 100) {
        drawn = step(particle);
        ++steps;
        ASSERT_EQ(drawn.size(), 1u);
        if (steps == 1) {
            EXPECT_EQ(drawn[0].x, 28);
            EXPECT_EQ(drawn[0].y, 360);
        }
        // The smallest y drawn is the top of the flight.
        highest = std::min<int>(highest, drawn[0].y);
        EXPECT_EQ(drawn[0].sprite, &blockSprites[0]);
        EXPECT_EQ(drawn[0].depth, 108);
        EXPECT_EQ(drawn[0].frame, 0);
        EXPECT_EQ(drawn[0].colour, 0x0804);  // bright red: shade 8, I colour 4
        EXPECT_EQ(drawn[0].flags, DrawTile | DrawShade);
        EXPECT_EQ(drawn[0].scaleX, One);
        EXPECT_EQ(drawn[0].scaleY, One);
        EXPECT_EQ(drawn[0].player, NoPlayer);
    }
    EXPECT_EQ(steps, 32);
    EXPECT_EQ(highest, 329);
    EXPECT_EQ(drawn[0].x, -34);  // the last position is still queued
}

// A particle is freed once x is below -32, x reaches 864 or y reaches 432. A y far above the
// screen, -500, stays alive, so the case at -33, -200 is freed by its x.
TEST_F(ActorTest, ParticleFreedOnlyOutsideTheBounds) {
    struct Case {
        int16_t x;
        int16_t y;
        bool wantAlive;
    };
    const std::vector<Case> cases = {
        {-20, 100, true}, {-32, 100, true},  {-33, -200, false}, {863, 100, true},
        {864, 100, false}, {0, 431, true},   {0, 432, false},    {0, -500, true},
    };
    for (const Case& c : cases) {
        SetUp();
        Actor* particle = spawnActor(pool, ActorKind::Particle);
        particle->x = c.x * One;
        particle->y = c.y * One;
        particle->vx = 0;
        particle->vy = 0;
        particle->blockCode = 0x07;
        particle->shadeTimer = 30;
        particle->sprite = &blockSprites[0];
        step(*particle);
        EXPECT_EQ(particle->kind != ActorKind::Free, c.wantAlive) << c.x << "," << c.y;
    }
}

// The banner lives 60 frames. For ages 0 to 31 it queues the burst frame matching its age and then
// the BRAVO! text, and after that the text alone.
TEST_F(ActorTest, BannerShowsFireworkThenTextForOneSecond) {
    game.loopCounter = 1;
    spawnAllClearBanner(pool, clock(), player);
    Actor& banner = pool[0];
    ASSERT_EQ(banner.kind, ActorKind::Banner);
    EXPECT_EQ(banner.sprite, &burstSprite);
    EXPECT_EQ(fixedInt(banner.x), 110);
    EXPECT_EQ(fixedInt(banner.y), 222);
    EXPECT_EQ(banner.colour, 14 << 8);  // effectRandom(5) gave 1

    int frames = 0;
    while (banner.kind != ActorKind::Free && frames < 100) {
        const uint16_t age = banner.age;
        const std::vector<DrawItem> drawn = step(banner);
        ++frames;
        const bool firework = age < 32;
        ASSERT_EQ(drawn.size(), firework ? 2u : 1u) << "age " << age;
        if (firework) {
            EXPECT_EQ(drawn[0].sprite, &burstSprite);
            EXPECT_EQ(drawn[0].frame, age);
            EXPECT_EQ(drawn[0].x, 110);
            EXPECT_EQ(drawn[0].y, 254);
            EXPECT_EQ(drawn[0].depth, 115);
            EXPECT_EQ(drawn[0].flags, 0);
            // The high byte keeps 14 while the low byte is drawn from the five banner colours.
            EXPECT_EQ(drawn[0].colour >> 8, 14);
            EXPECT_NE(std::find(bannerColours, bannerColours + 5, drawn[0].colour & 0xFF), bannerColours + 5);
        }
        const DrawItem& text = drawn.back();
        EXPECT_EQ(text.sprite, &bravoSprite);
        EXPECT_EQ(text.x, 110);
        EXPECT_EQ(text.y, 206);
        EXPECT_EQ(text.depth, 115);
        // The text shows colour 6 when the loop counter is a multiple of 4 and colour 7 otherwise.
        EXPECT_EQ(text.colour, game.loopCounter % 4 == 0 ? 6 : 7) << "frame " << game.loopCounter;
        ++game.loopCounter;
    }
    EXPECT_EQ(frames, 60);
    EXPECT_EQ(liveActorCount(pool), 0);
}

TEST_F(ActorTest, BannerTakesANewColourEveryFrame) {
    game.loopCounter = 1;
    spawnAllClearBanner(pool, clock(), player);
    step(pool[0]);
    // The second draw of frame 1 from state 0 gives 3: bright cyan.
    EXPECT_EQ(pool[0].colour, (14 << 8) | 11);
    // The banner's colour draw in its step advances the game's effect RNG state.
    EXPECT_EQ(game.effectRngState, 0x01000700u);
}

// A particle standing still at column x (one queued item per step); from row
// 432 down it is freed by its own step.
void placeParticle(Actor& actor, int16_t x, int16_t y) {
    actor.sprite = &blockSprites[0];
    actor.x = x * One;
    actor.y = y * One;
    actor.vx = 0;
    actor.vy = 0;
    actor.shadeTimer = 30;
}

TEST_F(ActorTest, RunActorsRunsLiveEntriesInSlotOrder) {
    // Slot 1 leaves the screen in its first step; slot 2 is freed before the run.
    for (int slot = 0; slot < 4; ++slot) {
        Actor* actor = spawnActor(pool, ActorKind::Particle);
        ASSERT_EQ(actor, &pool[slot]);
        // x = 100 + slot lets each queued item name its slot. Slot 1 starts at y 500, past the 432
        // bound.
        placeParticle(*actor, static_cast<int16_t>(100 + slot), slot == 1 ? 500 : 100);
    }
    freeActor(pool[2]);
    // The slots that ran, in the order they queued their particles.
    auto slotsRun = [&] {
        std::vector<int> slots;
        // Item x minus 100 gives back the slot, because a still particle is drawn at its own x.
        for (uint32_t i = 0; i < game.drawQueue.count; ++i) slots.push_back(game.drawQueue.items[i].x - 100);
        game.drawQueue.count = 0;
        return slots;
    };
    runActors(pool, game.drawQueue, clock());
    // Slot 1 still queues its item in the step that frees it, so it shows only in the first run.
    // Slot 2, freed beforehand, never runs.
    EXPECT_EQ(slotsRun(), (std::vector<int>{0, 1, 3}));
    runActors(pool, game.drawQueue, clock());
    EXPECT_EQ(slotsRun(), (std::vector<int>{0, 3}));
    EXPECT_EQ(liveActorCount(pool), 2);
}

// A second burst takes fresh slots 10 to 19 and leaves the particles already in flight where they
// were.
TEST_F(ActorTest, ParticlesOfAnEarlierClearKeepFlying) {
    spawnLineBurst(pool, player, 1, 0);
    runActors(pool, game.drawQueue, clock());
    const int32_t firstX = pool[0].x;
    spawnLineBurst(pool, player, 1, 0);
    EXPECT_EQ(liveActorCount(pool), 20);
    EXPECT_EQ(pool[0].x, firstX);
    EXPECT_EQ(fixedInt(pool[10].x), 30);
}

}  // namespace
