// The effects' own random numbers and 8-bit-angle trigonometry. Kept apart
// from the piece randomizers so effects never change the sequence of pieces.
#include "core/data/sine.h"
#include "core/fx/effects.h"

// 256 angle units per turn; the table holds the first quarter.
int32_t cosine(uint8_t angle) {
    switch (angle / 64) {
        case 0: return sineTable[64 - angle];
        case 1: return -sineTable[angle - 64];
        case 2: return -sineTable[192 - angle];
        default: return sineTable[angle - 192];
    }
}

// The effects use the first half-turn; the second mirrors it below zero.
int32_t sine(uint8_t angle) {
    if (angle >= 128) return -sine(static_cast<uint8_t>(angle - 128));
    return angle <= 64 ? sineTable[angle] : sineTable[128 - angle];
}

Fixed64 mulFixed64(int32_t p, int32_t q) {
    const uint64_t product = static_cast<uint64_t>(static_cast<int64_t>(p) * static_cast<int64_t>(q));
    return {static_cast<uint32_t>(product >> 32), static_cast<uint32_t>(product)};
}

// Reads loopCounter on purpose: the sequence depends on the frame of each call.
uint32_t effectRandom(EffectClock clock, uint32_t n) {
    const uint32_t b = clock.effectRngState * 7u + clock.loopCounter;
    const uint32_t b0 = b & 0xFF, b1 = (b >> 8) & 0xFF, b2 = (b >> 16) & 0xFF, b3 = b >> 24;
    const uint32_t s = (b0 << 24) | (b1 << 16) | (b3 << 8) | b2;
    clock.effectRngState = s;

    const Fixed64 product = mulFixed64(cosine(static_cast<uint8_t>(s)), static_cast<int32_t>(s));
    const uint32_t r = (product.high << 16) | (product.low >> 16);
    return r % n;
}
