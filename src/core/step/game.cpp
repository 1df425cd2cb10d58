/*
 * Runs the two-player game one frame at a time over a single Game value. Each step first draws the
 * queue left by the previous step, counts down the lock flash of each well that queue held, and
 * empties it. It then updates both players in order, letting each queue its view, and runs the
 * actors into the same queue. Game over and topping out are read from player 0 only.
 */
#include "core/step/game.h"

#include "core/field/field.h"
#include "core/render/draw.h"
#include "core/render/view.h"
#include "core/step/lifecycle.h"

namespace {

constexpr uint16_t Player0Mode = 0x22;
constexpr uint16_t Player1Mode = 0x242;
constexpr uint32_t InitialState = 0x10000010;

// pressedButtons = raw bits not held before; heldButtons = raw bits.
void deriveButtons(Game& game, const ButtonBits (&rawButtons)[2]) {
    for (int p = 0; p < 2; ++p) {
        PlayerState& player = game.players[p];
        // A bit counts as pressed only on the frame it turns on: held 0x10 followed by raw 0x30
        // gives pressed 0x20.
        player.pressedButtons = static_cast<ButtonBits>(rawButtons[p] & ~player.heldButtons);
        player.heldButtons = rawButtons[p];
    }
}

// The wells drawn this frame: their lock flash counts down once per drawing.
void stepDrawnFlashes(Game& game) {
    const DrawQueueStorage& queue = game.drawQueue;
    for (int16_t i = queue.head; i != NoItem; i = queue.items[i].next) {
        // Items without a sprite are skipped, and an owner of 0 or more is used as the player
        // index.
        const int owner = queue.items[i].sprite != nullptr ? wellOwner(queue.items[i]) : -1;
        if (owner >= 0) stepWellFlashes(game.players[owner]);
    }
}

}  // namespace

int drawPicture(const Game& game, CellBuffer& cells) {
    clearCellBuffer(cells);
    return drawQueuedItems(game.drawQueue, game.players, cells);
}

void startGame(Game& game, uint32_t startTick) {
    game = Game{};
    game.startTick = startTick;
    // tmpl is zeroed again before player 1, so any field createPlayer leaves alone starts at zero
    // for both players rather than carrying player 0's values.
    PlayerState tmpl{};
    copyPlayer(game.players[0], createPlayer(tmpl, 1, 0, Player0Mode, InitialState, startTick));
    tmpl = PlayerState{};
    copyPlayer(game.players[1], createPlayer(tmpl, 0, 1, Player1Mode, InitialState, startTick));
    // Player 0 is rebuilt by its restart in the first frame and starts the intro.
    game.players[0].state |= StateFlags::RestartRequest | StateFlags::RestartIntro | StateFlags::Started;
}

void stepGame(Game& game, const ButtonBits (&rawButtons)[2], Picture picture) {
    game.loopCounter += 1;
    deriveButtons(game, rawButtons);
    if (picture == Picture::Draw) drawPicture(game, game.cellBuffer);
    if (game.drawQueue.count != 0) {
        // This runs even when the picture is skipped, so flashes and game state advance the same
        // with or without drawing.
        stepDrawnFlashes(game);
        clearDrawQueue(game.drawQueue);
    }
    for (PlayerState& player : game.players) {
        updatePlayer(game, player);
        drawPlayerView(game.drawQueue, player);
    }
    runActors(game.actorPool, game.drawQueue, EffectClock{game.effectRngState, game.loopCounter});
}

bool gameOver(const Game& game) { return (game.players[0].state & StateFlags::GameOver) != 0; }

bool mayTopOut(const Game& game) {
    const PlayerState& player = game.players[0];
    return (player.state & StateFlags::Started) && player.phase == PhaseSpawn;
}
