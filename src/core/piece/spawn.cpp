/*
 * Generates and enters pieces. nextRandom is a linear congruential step on rngState.
 * drawPieceValue rejects values held in the four-entry history. spawnPiece promotes the next piece
 * to active, draws a new next piece, places the active piece at the entry point, and applies a
 * held rotation. It then ends the game on a collision, or else drops the piece at the current
 * gravity.
 */
#include "core/piece/piece.h"

namespace {

bool inHistory(const PlayerState& player, uint8_t value) {
    for (uint8_t h : player.history)
        if (h == value) return true;
    return false;
}

}  // namespace

uint8_t nextRandom(PlayerState& player) {
    player.rngState = player.rngState * 1103515245u + 12345u;
    // Uses bits 10 to 24 of the state, reduced mod 7.
    return static_cast<uint8_t>(((player.rngState >> 10) & 0x7FFF) % 7);
}

// Up to five tested tries; a rejected try also burns the draw after it.
uint8_t drawPieceValue(PlayerState& player) {
    uint8_t result = 0;
    for (int attempt = 1; attempt <= 5; ++attempt) {
        uint8_t value = nextRandom(player);
        if (!inHistory(player, value)) {
            result = value;
            break;
        }
        uint8_t after = nextRandom(player);
        // When all five tries are rejected, the draw after the fifth is used untested and may
        // repeat a value in the history.
        if (attempt == 5) result = after;
    }
    // The oldest entry falls out and the new value becomes history[0].
    player.history[3] = player.history[2];
    player.history[2] = player.history[1];
    player.history[1] = player.history[0];
    player.history[0] = result;
    return result;
}

SpawnResult spawnPiece(PlayerState& player) {
    if (player.level > LevelCap) player.level = LevelCap;
    player.pieceFlags = player.nextFlags;
    player.pieceShape = player.nextShape;
    player.nextShape = static_cast<uint8_t>(drawPieceValue(player) + 2);
    player.nextFlags = 0;
    player.rotation = 0;
    player.posX = EntryX;
    player.posY = EntryY;

    // A rotation button already held turns the piece as it enters, without kicks.
    ButtonBits held = player.heldButtons;
    if (held & (BtnD | BtnS | BtnA)) {
        // A or D held gives rotation 1; S alone gives 3. The turn counts toward rotationCount even
        // when it is blocked.
        uint8_t target = (held & (BtnA | BtnD)) ? 1 : 3;
        player.rotationCount += 1;
        if (!collides(player, EntryRow, EntryColumn, target)) player.rotation = target;
    }

    // A topped-out piece is still written into the well, then hidden, and the game-over flag is
    // set.
    if (collides(player, EntryRow, EntryColumn, player.rotation)) {
        lockPiece(player);
        player.state &= ~(StateFlags::PieceShown | StateFlags::ShadowShown);
        player.state |= StateFlags::GameOver;
        return SpawnResult::ToppedOut;
    }
    // At maximum gravity the piece lands on its entry frame.
    player.posY = dropTarget(player, lookupGravity(player));
    return SpawnResult::Entered;
}
