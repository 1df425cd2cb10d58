// Test helpers: a fresh game without a console, and wells drawn from pictures.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "core/field/field.h"
#include "core/step/game.h"
#include "core/step/lifecycle.h"
#include "core/state/player.h"

namespace kovatest {

// Player 0 and 1 as at start-up, player 0 already restarted and started, in the intro.
inline PlayerState& freshGame(Game& game, uint32_t tick = 0) {
    startGame(game, tick);
    game.players[0].state |= 0x3004;
    return game.players[0];
}

// Writes well rows from `firstRow` upward; each text gives columns 1 to 10,
// '.' empty, any other character a settled block of kind 8.
inline void setRows(PlayerState& player, int firstRow, std::initializer_list<const char*> rows) {
    int row = firstRow;
    for (const char* text : rows) {
        for (int c = 1; c <= 10; ++c)
            cellAt(player, row, c) = FieldCell{0, static_cast<uint8_t>(text[c - 1] == '.' ? 0 : 0x18), 0, 0, 0};
        ++row;
    }
}

// The well row as text, columns 1 to 10.
inline std::string rowText(const PlayerState& player, int row) {
    std::string s;
    for (int c = 1; c <= 10; ++c) s += isOccupied(cellAt(player, row, c)) ? 'X' : '.';
    return s;
}

// Puts the active piece at a place with the given buttons for the next frame.
inline void placePiece(PlayerState& player, uint8_t shape, uint8_t rotation, int16_t column, int16_t row) {
    player.pieceShape = shape;
    player.rotation = rotation;
    player.posX = withInt(0, column);
    player.posY = withInt(0xFFFF, row);
}

// Held and newly pressed buttons of a player as the game's frame step derives them.
inline void press(PlayerState& player, ButtonBits raw) {
    player.pressedButtons = static_cast<ButtonBits>(raw & ~player.heldButtons);
    player.heldButtons = raw;
}

}  // namespace kovatest
