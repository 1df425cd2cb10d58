/*
 * Tests the effect actors, a fixed pool of slots that each hold a callback, a player, a sprite, a
 * fixed-point position and a velocity. spawnLineBurst fills one slot per column of a cleared row
 * with a particle. Each particle step moves it, queues one block draw, and frees it once it is
 * outside the bounds. spawnAllClearBanner makes a banner that draws a firework and then text for
 * sixty steps. runActors calls each live slot's callback in slot order, and freeActor clears a
 * slot so the next spawn can take it. Each test starts from a fresh game through SetUp.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "data/sprites.h"
#include "field/field.h"
#include "fx/effects.h"
#include "game/globals.h"
#include "render/queue.h"
#include "support/game_fixture.h"

namespace {

// One unit of the fixed-point positions and scales: a pixel x is stored as x * One, and fixedInt
// turns it back into pixels.
constexpr int32_t One = 0x10000;

class ActorTest : public ::testing::Test {
protected:
    // After this each test starts with an empty pool, which is why the tests that loop over cases
    // call SetUp again before every case.
    void SetUp() override { kovatest::freshGame(); }
    // Fills the ten playfield columns of one row, numbered 1 to 10 as cellAt takes them.
    void fillRow(int row, uint8_t colour) {
        for (int c = 1; c <= 10; ++c) cellAt(player, row, c).colour = colour;
    }
    // Runs one actor step and returns what it queued.
    std::vector<DrawItem> step(Actor& actor) {
        // The queue is emptied first, so the returned vector holds only what this one callback
        // queued.
        DrawQueue.count = 0;
        actor.callback(actor);
        return {DrawQueue.items, DrawQueue.items + DrawQueue.count};
    }
    PlayerState& player = players[0];
};

// A callback that neither moves nor draws; it only marks a slot as taken.
void idle(Actor&) {}

void occupyAllSlots() {
    // spawnActor returns null once no slot is free, so this loop ends with every slot held by
    // idle.
    while (spawnActor(idle) != nullptr) {
    }
}

// The expected start of one column's particle: x in whole pixels, and the raw velocity values as
// spawnLineBurst stores them.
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

// Row 1 with k 0 puts the ten particles in slots 0 to 9 in column order. The y of 366 is 390 - 16
// * 1 - 8, the same formula the next test checks for other rows.
TEST_F(ActorTest, BurstGivesEachColumnItsParticle) {
    fillRow(1, 0x12);
    spawnLineBurst(player, 1, 0);
    ASSERT_EQ(liveActorCount(), 10);
    for (int i = 0; i < 10; ++i) {
        const Actor& a = ActorPool[i];
        EXPECT_EQ(a.callback, &particleStep);
        EXPECT_EQ(a.player, &player);
        EXPECT_EQ(a.sprite, &blockSprites[0]);
        EXPECT_EQ(a.x, burstRow[i].x * One) << "column " << i + 1;
        EXPECT_EQ(a.y, 366 * One) << "column " << i + 1;
        EXPECT_EQ(a.vx, burstRow[i].vx) << "column " << i + 1;
        EXPECT_EQ(a.vy, burstRow[i].vy) << "column " << i + 1;
        EXPECT_EQ(a.shadeTimer, 30);
        EXPECT_EQ(a.blockCode, 0x12);
    }
}

// k counts the rows of the same removal below this one. vy gains 64 for each k, and from k 2 the
// edge columns spray wider, -763 and 332 instead of -509 and 80. For example, row 20 with k 3
// gives column 1 a vy of -1481 + 192 = -1289 and a y of 390 - 320 - 8 = 62.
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
        spawnLineBurst(player, c.row, c.k);
        ASSERT_EQ(liveActorCount(), 10);
        EXPECT_EQ(ActorPool[0].vx, c.vxColumn1) << "k " << c.k;
        EXPECT_EQ(ActorPool[9].vx, c.vxColumn10) << "k " << c.k;
        for (int i = 0; i < 10; ++i) EXPECT_EQ(ActorPool[i].vy, burstRow[i].vy + c.vyExtra) << "k " << c.k;
        EXPECT_EQ(fixedInt(ActorPool[0].y), 390 - 16 * c.row - 8);
    }
}

TEST_F(ActorTest, ParticleRemembersItsBlock) {
    // From the cell values 0x03 and 0x12, the expected blockCode is 0x0112: the colour in the low
    // byte and 0x01 above it. An empty cell in column 6 gives 0, and the flashing colour 0x87
    // passes through as it is.
    cellAt(player, 4, 1) = FieldCell{0x03, 0x12, 0, 0, 0};  // attr bit 0x02 is dropped
    cellAt(player, 4, 10).colour = 0x87;                     // still flashing O block
    spawnLineBurst(player, 4, 0);
    EXPECT_EQ(ActorPool[0].blockCode, 0x0112);
    EXPECT_EQ(ActorPool[5].blockCode, 0);
    EXPECT_EQ(ActorPool[9].blockCode, 0x87);
}

// With every slot taken, neither spawn displaces an idle actor. The untouched effectRngState shows
// that the banner gives up before drawing its random colour.
TEST_F(ActorTest, FullPoolSkipsParticlesSilently) {
    occupyAllSlots();
    spawnLineBurst(player, 1, 0);
    spawnAllClearBanner(player);
    EXPECT_EQ(liveActorCount(), ActorPoolSize);
    EXPECT_TRUE(std::all_of(ActorPool, ActorPool + ActorPoolSize, [](const Actor& a) { return a.callback == &idle; }));
    EXPECT_EQ(effectRngState, 0u);  // no banner, no colour drawn
}

// Only three slots are free, scattered through the pool. The burst fills them in slot order with
// columns 1, 2 and 3, and the other seven columns get no particle.
TEST_F(ActorTest, NearlyFullPoolGivesTheFirstColumnsOnly) {
    occupyAllSlots();
    for (int slot : {7, 100, 275}) freeActor(ActorPool[slot]);
    spawnLineBurst(player, 1, 0);
    const int slots[3] = {7, 100, 275};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ActorPool[slots[i]].callback, &particleStep);
        EXPECT_EQ(fixedInt(ActorPool[slots[i]].x), burstRow[i].x);
        EXPECT_EQ(ActorPool[slots[i]].vx, burstRow[i].vx);
    }
}

// freeActor zeroes the whole entry, not just the callback. The next spawn then takes the lowest
// free slot again.
TEST_F(ActorTest, FreedEntryIsClearedAndTakenAgain) {
    Actor* first = spawnActor(idle);
    Actor* second = spawnActor(idle);
    ASSERT_EQ(first, &ActorPool[0]);
    ASSERT_EQ(second, &ActorPool[1]);
    first->player = &player;
    first->vx = 5;
    first->blockCode = 9;
    freeActor(*first);
    EXPECT_EQ(first->callback, nullptr);
    EXPECT_EQ(first->player, nullptr);
    EXPECT_EQ(first->vx, 0);
    EXPECT_EQ(first->blockCode, 0);
    EXPECT_EQ(spawnActor(particleStep), first);
}

// The particle of column 1 is first drawn at 28, 360. It rises to y 329 and then drifts left until
// its x passes the -32 bound. Its 32nd step still draws it at x -34 before it is freed.
TEST_F(ActorTest, ParticleFliesUpThenOffTheLeftEdge) {
    fillRow(1, 0x12);  // I blocks
    spawnLineBurst(player, 1, 0);
    Actor& particle = ActorPool[0];
    int steps = 0;
    int highest = 1000;
    std::vector<DrawItem> drawn;
    while (particle.callback != nullptr && steps < 100) {
        drawn = step(particle);
        ++steps;
        ASSERT_EQ(drawn.size(), 1u);
        if (steps == 1) {
            EXPECT_EQ(drawn[0].x, 28);
            EXPECT_EQ(drawn[0].y, 360);
        }
        highest = std::min<int>(highest, drawn[0].y);
        EXPECT_EQ(drawn[0].sprite, &blockSprites[0]);
        EXPECT_EQ(drawn[0].depth, 108);
        EXPECT_EQ(drawn[0].frame, 0);
        EXPECT_EQ(drawn[0].colour, 0x0804);  // bright red: shade 8, I colour 4
        EXPECT_EQ(drawn[0].flags, DrawTile | DrawShade);
        EXPECT_EQ(drawn[0].scaleX, One);
        EXPECT_EQ(drawn[0].scaleY, One);
        EXPECT_EQ(drawn[0].player, nullptr);
    }
    EXPECT_EQ(steps, 32);
    EXPECT_EQ(highest, 329);
    EXPECT_EQ(drawn[0].x, -34);  // the last position is still queued
}

// The particles here have zero velocity, so only the position decides. x from -32 to 863 and y up
// to 431 keep a particle alive; -33, 864 and 432 free it. There is no upper bound on y: -500 stays
// alive.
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
        Actor* particle = spawnActor(particleStep);
        particle->x = c.x * One;
        particle->y = c.y * One;
        particle->vx = 0;
        particle->vy = 0;
        particle->blockCode = 0x07;
        particle->shadeTimer = 30;
        particle->sprite = &blockSprites[0];
        step(*particle);
        EXPECT_EQ(particle->callback != nullptr, c.wantAlive) << c.x << "," << c.y;
    }
}

// loopCounter is set so the text colour, which switches on loopCounter % 4, starts from a known
// phase. While its age is under 32 the banner queues a firework frame before the text. After 60
// steps it frees itself.
TEST_F(ActorTest, BannerShowsFireworkThenTextForOneSecond) {
    loopCounter = 1;
    spawnAllClearBanner(player);
    Actor& banner = ActorPool[0];
    ASSERT_EQ(banner.callback, &bannerStep);
    EXPECT_EQ(banner.sprite, &burstSprite);
    EXPECT_EQ(fixedInt(banner.x), 110);
    EXPECT_EQ(fixedInt(banner.y), 222);
    EXPECT_EQ(banner.colour, 14 << 8);  // effectRandom(5) gave 1

    int frames = 0;
    while (banner.callback != nullptr && frames < 100) {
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
            EXPECT_EQ(drawn[0].colour >> 8, 14);
            // Each firework draw keeps 14 in the high byte and takes its low byte from
            // bannerColours.
            EXPECT_NE(std::find(bannerColours, bannerColours + 5, drawn[0].colour & 0xFF), bannerColours + 5);
        }
        const DrawItem& text = drawn.back();
        EXPECT_EQ(text.sprite, &bravoSprite);
        EXPECT_EQ(text.x, 110);
        EXPECT_EQ(text.y, 206);
        EXPECT_EQ(text.depth, 115);
        EXPECT_EQ(text.colour, loopCounter % 4 == 0 ? 6 : 7) << "frame " << loopCounter;
        ++loopCounter;
    }
    EXPECT_EQ(frames, 60);
    EXPECT_EQ(liveActorCount(), 0);
}

TEST_F(ActorTest, BannerTakesANewColourEveryFrame) {
    loopCounter = 1;
    spawnAllClearBanner(player);
    step(ActorPool[0]);
    // The second draw of frame 1 from state 0 gives 3: bright cyan.
    EXPECT_EQ(ActorPool[0].colour, (14 << 8) | 11);
    EXPECT_EQ(effectRngState, 0x01000700u);
}

// A global, because the recording callbacks are plain functions with nothing else to write to; the
// test that uses it clears it first.
std::vector<int> order;
// The slot index is the pointer difference from the start of ActorPool.
void recordSlot(Actor& actor) { order.push_back(static_cast<int>(&actor - ActorPool)); }
void recordAndFree(Actor& actor) {
    recordSlot(actor);
    freeActor(actor);
}

// Slot 2 is freed before the first run, and slot 1 frees itself inside its own call. So the first
// run records 0, 1, 3, the second records only 0, 3, and two actors stay live.
TEST_F(ActorTest, RunActorsCallsLiveEntriesInSlotOrder) {
    order.clear();
    spawnActor(recordSlot);
    spawnActor(recordAndFree);
    spawnActor(idle);
    spawnActor(recordSlot);
    freeActor(ActorPool[2]);
    runActors();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3}));
    runActors();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 0, 3}));
    EXPECT_EQ(liveActorCount(), 2);
}

// A second burst takes slots 10 to 19 and leaves the first burst alone: slot 0 keeps the x it
// moved to, and slot 10 starts at column 1's x of 30.
TEST_F(ActorTest, ParticlesOfAnEarlierClearKeepFlying) {
    spawnLineBurst(player, 1, 0);
    runActors();
    const int32_t firstX = ActorPool[0].x;
    spawnLineBurst(player, 1, 0);
    EXPECT_EQ(liveActorCount(), 20);
    EXPECT_EQ(ActorPool[0].x, firstX);
    EXPECT_EQ(fixedInt(ActorPool[10].x), 30);
}

}  // namespace
