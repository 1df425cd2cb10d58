/*
 * Checks the sprite catalogue against literal expectations: offsets and sizes, the well frame and
 * background, the text sprites, the block outlines for each open-side mask, and the 32-frame
 * burst. Characters are char16_t, stored width by height per frame with frames back to back.
 * `spriteRow` and `frameChars` slice that layout, and every check reads the data through them.
 */
#include "core/data/sprites.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Row r of frame f starts at (f * height + r) * width. For the 8x8 burst, frame 2 row 3 starts at
// (2 * 8 + 3) * 8 = 152.
std::u16string spriteRow(const Sprite& sprite, int frame, int row) {
    const char16_t* start = sprite.chars + (frame * sprite.height + row) * sprite.width;
    return std::u16string(start, sprite.width);
}

std::u16string frameChars(const Sprite& sprite, int frame) {
    const int size = sprite.width * sprite.height;
    return std::u16string(sprite.chars + frame * size, size);
}

TEST(SpriteCatalogue, OffsetsAndSizes) {
    struct Case {
        const char* name;
        const Sprite& sprite;
        int offsetX, offsetY, width, height;
    };
    const std::vector<Case> cases = {
        {"wellFrame", wellFrame, -11, -42, 22, 42},
        {"wellBackground", wellBackground, -10, -41, 20, 40},
        {"readySprite", readySprite, -5, 0, 9, 1},
        {"goSprite", goSprite, -2, 0, 3, 1},
        {"bravoSprite", bravoSprite, -3, 0, 6, 1},
        {"burstSprite", burstSprite, -4, -4, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.sprite.offsetX, c.offsetX);
        EXPECT_EQ(c.sprite.offsetY, c.offsetY);
        EXPECT_EQ(c.sprite.width, c.width);
        EXPECT_EQ(c.sprite.height, c.height);
    }
    // Every block sprite is one 2x2 cell drawn from its top-left corner.
    for (const Sprite& block : blockSprites) {
        EXPECT_EQ(block.offsetX, 0);
        EXPECT_EQ(block.offsetY, 0);
        EXPECT_EQ(block.width, 2);
        EXPECT_EQ(block.height, 2);
    }
}

// The frame is 22 by 42, so its inside is 20 by 40, the background's size.
TEST(SpriteCatalogue, WellFrameIsADoubleLineBoxAroundSpaces) {
    EXPECT_EQ(spriteRow(wellFrame, 0, 0), u"╔" + std::u16string(20, u'═') + u"╗");
    for (int row = 1; row <= 40; ++row)
        ASSERT_EQ(spriteRow(wellFrame, 0, row), u"║" + std::u16string(20, u' ') + u"║") << "row " << row;
    EXPECT_EQ(spriteRow(wellFrame, 0, 41), u"╚" + std::u16string(20, u'═') + u"╝");
}

TEST(SpriteCatalogue, WellBackgroundIsAllLightShade) {
    EXPECT_EQ(frameChars(wellBackground, 0), std::u16string(20 * 40, u'\u2591'));
}

TEST(SpriteCatalogue, TextSprites) {
    EXPECT_EQ(frameChars(readySprite, 0), u"R E A D Y");
    EXPECT_EQ(frameChars(goSprite, 0), u"G O");
    EXPECT_EQ(frameChars(bravoSprite, 0), u"BRAVO!");
}

// Each corner of a block shows the lines of the open sides that meet there.
char16_t expectedCorner(bool vertical, bool horizontal, char16_t both) {
    if (vertical && horizontal) return both;
    // The first flag is the side above or below, whose edge is a horizontal line, so it alone
    // gives ─; the left or right side alone gives │.
    if (vertical) return u'─';
    if (horizontal) return u'│';
    return u' ';
}

TEST(SpriteCatalogue, BlockSpritesOutlineTheirOpenSides) {
    for (int mask = 0; mask < 16; ++mask) {
        // Mask bits are 1 above, 2 below, 4 left and 8 right. Mask 5 opens above and left, giving
        // ┌, ─, │ and a space.
        const bool above = mask & 1, below = mask & 2, left = mask & 4, right = mask & 8;
        const std::u16string expected = {
            expectedCorner(above, left, u'┌'), expectedCorner(above, right, u'┐'),
            expectedCorner(below, left, u'└'), expectedCorner(below, right, u'┘')};
        EXPECT_EQ(frameChars(blockSprites[mask], 0), expected) << "mask " << mask;
    }
}

TEST(SpriteCatalogue, BurstFramesHaveTheFireworkShape) {
    const std::u16string allowed = u" ·•○☼¤*X";
    const std::u16string blankRow(8, u' ');
    // Every frame keeps its top and bottom rows blank and uses only the listed symbols.
    for (int frame = 0; frame < 32; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(spriteRow(burstSprite, frame, 0), blankRow);
        EXPECT_EQ(spriteRow(burstSprite, frame, 7), blankRow);
        for (char16_t ch : frameChars(burstSprite, frame)) EXPECT_NE(allowed.find(ch), std::u16string::npos);
    }
    // Frames 0 to 15 come in identical pairs while neighbouring pairs differ, so the first half
    // changes every other frame. Frames 16 to 31 are all distinct.
    for (int frame = 0; frame < 16; frame += 2)
        EXPECT_EQ(frameChars(burstSprite, frame), frameChars(burstSprite, frame + 1)) << "frame " << frame;
    for (int a = 16; a < 32; ++a)
        for (int b = a + 1; b < 32; ++b)
            EXPECT_NE(frameChars(burstSprite, a), frameChars(burstSprite, b)) << "frames " << a << ", " << b;
    for (int frame = 0; frame < 16; frame += 2)
        EXPECT_NE(frameChars(burstSprite, frame), frameChars(burstSprite, frame + 2)) << "frame " << frame;
}

TEST(SpriteCatalogue, BurstStartsAsOneDotAndEndsAsFive) {
    std::u16string first(64, u' ');
    first[3 * 8 + 3] = u'·';
    EXPECT_EQ(frameChars(burstSprite, 0), first);
    EXPECT_EQ(spriteRow(burstSprite, 2, 3), u"   •    ");
    const std::u16string last = frameChars(burstSprite, 31);
    int dots = 0, others = 0;
    // A space adds 0 to whichever counter it picks, so `dots` counts · and `others` counts every
    // other non-space symbol.
    for (char16_t ch : last) (ch == u'·' ? dots : others) += (ch == u' ' ? 0 : 1);
    EXPECT_EQ(dots, 5);
    EXPECT_EQ(others, 0);
    EXPECT_EQ(spriteRow(burstSprite, 17, 5), u"○○☼☼○○○·");
    EXPECT_EQ(spriteRow(burstSprite, 24, 2), u"*X·  •* ");
}

}  // namespace
