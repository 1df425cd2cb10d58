// One game value for tests that run whole games through the headless runner
// and look at it afterwards (the runner plays in the game it is given).
#pragma once
#include <memory>

#include "core/step/game.h"

namespace kovatest {

inline Game& sharedGame() {
    static const std::unique_ptr<Game> game = std::make_unique<Game>();
    return *game;
}

}  // namespace kovatest
