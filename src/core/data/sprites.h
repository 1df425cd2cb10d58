// The constant sprites of the game.
#pragma once
#include "core/data/sprite.h"

extern const Sprite wellFrame;
extern const Sprite wellBackground;
extern const Sprite blockSprites[16];
extern const Sprite readySprite;
extern const Sprite goSprite;
extern const Sprite bravoSprite;
extern const Sprite burstSprite;
