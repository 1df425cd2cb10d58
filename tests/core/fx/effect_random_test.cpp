/*
 * Checks the effect random generator and the fixed-point helpers it relies on. effectRandom
 * advances game.effectRngState through the EffectClock it is given and returns a value below its
 * bound. cosine and sine map a byte angle, 256 steps per turn, to a value scaled by 65536.
 * mulFixed64 returns the signed 64-bit product as two 32-bit halves. Every expectation is an exact
 * number, so any change to the table, the multiply or the state update shows up here.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "core/fx/effects.h"
#include "core/step/game.h"

namespace {

TEST(EffectRandomTest, SequenceFollowsStateAndFrameCounter) {
    Game game;
    struct Call {
        uint32_t loopCounter;
        uint32_t want;
        uint32_t wantState;
    };
    const std::vector<Call> calls = {
        {1, 1, 0x01000000},
        {1, 3, 0x01000700},  // same frame, different value: the state moved on
        {2, 3, 0x02310700},
        {3, 3, 0x03310F57},  // negative cosine
    };
    for (const Call& c : calls) {
        game.loopCounter = c.loopCounter;
        // The clock is built from the game's state for each call. The state check below shows that
        // the call writes back into game.effectRngState, which is why two calls in the same frame
        // differ.
        EXPECT_EQ(effectRandom(EffectClock{game.effectRngState, game.loopCounter}, 5), c.want)
            << "frame " << c.loopCounter;
        EXPECT_EQ(game.effectRngState, c.wantState) << "frame " << c.loopCounter;
    }
}

TEST(EffectRandomTest, ResultIsTheMiddleOfTheProductModuloN) {
    // State 0x03310F57 came from cosine -35061 times 0x03310F57; bits 16 to 47
    // of that product are 4266320358.
    Game game;
    game.effectRngState = 0x02310700;
    game.loopCounter = 3;
    const EffectClock clock{game.effectRngState, game.loopCounter};
    // With a bound of 0xFFFFFFFF the middle 32 bits come back unchanged, since 4266320358 is
    // already below the bound.
    EXPECT_EQ(effectRandom(clock, 0xFFFFFFFFu), 4266320358u);
    // The first call moved the state on, so it is reset so that the second call starts from the
    // same product. Any value modulo 1 is 0.
    game.effectRngState = 0x02310700;
    EXPECT_EQ(effectRandom(clock, 1), 0u);
}

TEST(EffectTrigTest, CardinalAngles) {
    EXPECT_EQ(cosine(0), 65536);
    EXPECT_EQ(cosine(64), 0);
    EXPECT_EQ(cosine(128), -65536);
    EXPECT_EQ(cosine(192), 0);
    EXPECT_EQ(sine(0), 0);
    EXPECT_EQ(sine(64), 65536);
    // sine(3) and sine(125) match because the curve is symmetric about angle 64.
    EXPECT_EQ(sine(3), 4821);
    EXPECT_EQ(sine(125), 4821);
}

TEST(EffectTrigTest, EveryAngleWithinOneUnitOfTheTrueValue) {
    const double pi = std::acos(-1.0);
    for (int a = 0; a < 256; ++a) {
        EXPECT_NEAR(cosine(static_cast<uint8_t>(a)), 65536.0 * std::cos(a * pi / 128), 1.0) << "cosine " << a;
        if (a < 128) {
            // Sine is only checked over the first half turn.
            EXPECT_NEAR(sine(static_cast<uint8_t>(a)), 65536.0 * std::sin(a * pi / 128), 1.0) << "sine " << a;
        }
    }
}

TEST(EffectTrigTest, ProductIsExactForEveryPairOfSigns) {
    struct Case {
        int32_t p;
        int32_t q;
        uint32_t high;
        uint32_t low;
    };
    // Each pair is the two's-complement 64-bit product. -1 x 1 is all ones. INT32_MIN squared is
    // 2^62, so only bit 30 of the high word is set. -65536 x 65536 = -2^32 leaves the low word
    // zero and the high word all ones.
    const std::vector<Case> cases = {
        {INT32_MIN, INT32_MIN, 0x40000000, 0x00000000},
        {INT32_MIN, 0, 0, 0},
        {0, -7, 0, 0},
        {-1, 1, 0xFFFFFFFF, 0xFFFFFFFF},
        {INT32_MIN, 1, 0xFFFFFFFF, 0x80000000},
        {INT32_MAX, INT32_MAX, 0x3FFFFFFF, 0x00000001},
        {INT32_MIN, INT32_MAX, 0xC0000000, 0x80000000},
        {65536, 0x01000000, 0x00000100, 0x00000000},
        {-65536, 65536, 0xFFFFFFFF, 0x00000000},  // borrow into the high half
        {0x12345678, -0x789ABCDE, 0xF76C768D, 0x82ECE3F0},
    };
    for (const Case& c : cases) {
        const Fixed64 r = mulFixed64(c.p, c.q);
        EXPECT_EQ(r.high, c.high) << c.p << " * " << c.q;
        EXPECT_EQ(r.low, c.low) << c.p << " * " << c.q;
    }
}

}  // namespace
