/*
 * Moves the active piece one column left or right with delayed auto-repeat. The delay is 14
 * frames, 8 from level 500 and 6 from 900. Both directions share shiftCounter. When both yield a
 * move, right wins, as it is read second.
 */
#include "core/piece/piece.h"

namespace {

uint8_t autoRepeatDelay(uint16_t level) {
    if (level >= 900) return 6;
    if (level >= 500) return 8;
    return 14;
}

enum Direction { None, Left, Right };

// One held direction: a new press moves at once, a held one after the delay.
void readDirection(PlayerState& player, ButtonBits button, Direction dir, uint8_t delay, Direction& out) {
    if (!(player.heldButtons & button)) return;
    if (player.pressedButtons & button) {
        player.shiftCounter = 0;
        out = dir;
    } else if (player.shiftCounter >= delay) {
        out = dir;
    } else {
        player.shiftCounter += 1;
    }
}

}  // namespace

void shiftPiece(PlayerState& player) {
    uint8_t delay = autoRepeatDelay(player.level);
    Direction dir = None;
    readDirection(player, BtnLeft, Left, delay, dir);
    readDirection(player, BtnRight, Right, delay, dir);
    if (dir == None) return;
    int16_t row = fixedInt(player.posY);
    int16_t column = fixedInt(player.posX);
    int16_t target = static_cast<int16_t>(dir == Left ? column - 1 : column + 1);
    if (!collides(player, row, target, player.rotation)) player.posX = withInt(player.posX, target);
}
