// The constant sprites of the game. Every picture is a grid of UTF-16
// characters, frame after frame, each frame row by row.
#include "core/data/sprites.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace {

// A sprite whose middle row repeats: first row, `Height` - 2 copies of the
// middle row, last row. Built at compile time, so it is read-only data.
template <std::size_t Width, std::size_t Height>
constexpr Sprite boxSprite(int16_t offsetX, int16_t offsetY, const char16_t (&first)[Width + 1],
                           const char16_t (&middle)[Width + 1], const char16_t (&last)[Width + 1]) {
    // The chars array holds SpriteCharsMax = 32 * 8 * 8 = 2048 characters; the well frame needs 22
    // * 42 = 924, so a box larger than 2048 stops the build here.
    static_assert(Width * Height <= SpriteCharsMax);
    // The empty braces zero every char, so slots past Width * Height stay 0.
    Sprite sprite{offsetX, offsetY, Width, Height, {}};
    for (std::size_t row = 0; row < Height; ++row) {
        // Row 0 takes first and row Height - 1 takes last; with Height 2 middle is never read, and
        // with Height 1 the first test wins, so last is never read.
        const char16_t* source = row == 0 ? first : row == Height - 1 ? last : middle;
        // Only Width characters are copied from each row string, so its terminator is dropped and
        // the rows lie packed one after another.
        for (std::size_t col = 0; col < Width; ++col) sprite.chars[row * Width + col] = source[col];
    }
    return sprite;
}

// A sprite from characters held elsewhere (a terminated string of whole frames).
template <std::size_t Size>
constexpr Sprite textSprite(int16_t offsetX, int16_t offsetY, uint16_t width, uint16_t height,
                            const char16_t (&chars)[Size]) {
    // Size counts the string's terminator, so Size - 1 characters are copied; the burst's 2048
    // fill the array exactly.
    static_assert(Size - 1 <= SpriteCharsMax);
    Sprite sprite{offsetX, offsetY, width, height, {}};
    // width and height are not checked against Size here; the asserts below hold each string's
    // length to width * height * frames.
    for (std::size_t i = 0; i + 1 < Size; ++i) sprite.chars[i] = chars[i];
    return sprite;
}

// In the 22-by-42 frame, offsetX -11 centres the columns, offsetY is the negated height, and the
// middle row repeats 42 - 2 = 40 times between the two borders.
constexpr Sprite wellFrameSprite = boxSprite<22, 42>(-11, -42, u"╔════════════════════╗",
                                                 u"║                    ║",
                                                 u"╚════════════════════╝");

// With the offsets added to the origin, the background spans columns -10 to 9 and rows -41 to -2,
// while the frame spans -11 to 10 and -42 to -1, so it fills exactly the frame's inside.
constexpr Sprite wellBackgroundSprite = boxSprite<20, 40>(-10, -41, u"░░░░░░░░░░░░░░░░░░░░",
                                                      u"░░░░░░░░░░░░░░░░░░░░",
                                                      u"░░░░░░░░░░░░░░░░░░░░");

// Block outlines by open-side mask (1 above, 2 below, 4 left, 8 right):
// top row, then bottom row.
constexpr char16_t blockChars[16][5] = {
    u"    ",    // 0: none
    u"──  ",    // 1: above
    u"  ──",    // 2: below
    u"────",    // 3: above, below
    u"│ │ ",    // 4: left
    u"┌─│ ",    // 5: above, left
    u"│ └─",    // 6: below, left
    u"┌─└─",    // 7: above, below, left
    u" │ │",    // 8: right
    u"─┐ │",    // 9: above, right
    u" │─┘",    // 10: below, right
    u"─┐─┘",    // 11: above, below, right
    u"││││",    // 12: left, right
    u"┌┐││",    // 13: above, left, right
    u"││└┘",    // 14: below, left, right
    u"┌┐└┘",    // 15: all four
};

// The spaces are part of the picture, so READY is 9 characters wide, not 5.
constexpr char16_t readyChars[] = u"R E A D Y";
constexpr char16_t goChars[] = u"G O";
constexpr char16_t bravoChars[] = u"BRAVO!";

// The all-clear firework: 32 frames of 8 by 8, one line per frame, rows 0 to 7.
constexpr char16_t burstChars[] =
    u"        " u"        " u"        " u"   ·    " u"        " u"        " u"        " u"        "  // 0
    u"        " u"        " u"        " u"   ·    " u"        " u"        " u"        " u"        "  // 1
    u"        " u"        " u"        " u"   •    " u"        " u"        " u"        " u"        "  // 2
    u"        " u"        " u"        " u"   •    " u"        " u"        " u"        " u"        "  // 3
    u"        " u"        " u"    ·   " u"  ·•    " u"   ·    " u"        " u"        " u"        "  // 4
    u"        " u"        " u"    ·   " u"  ·•    " u"   ·    " u"        " u"        " u"        "  // 5
    u"        " u"        " u"  ··•   " u" ·•○·   " u"  ·•    " u"        " u"        " u"        "  // 6
    u"        " u"        " u"  ··•   " u" ·•○·   " u"  ·•    " u"        " u"        " u"        "  // 7
    u"        " u"   ··   " u" ·•••·  " u"·••☼• · " u" ·••· · " u"  ··    " u"        " u"        "  // 8
    u"        " u"   ··   " u" ·•••·  " u"·••☼• · " u" ·••· · " u"  ··    " u"        " u"        "  // 9
    u"        " u"  ·••   " u" •••○•· " u"••○¤•·•·" u"·••○•·•·" u"· ••· · " u"  ··    " u"        "  // 10
    u"        " u"  ·••   " u" •••○•· " u"••○¤•·•·" u"·••○•·•·" u"· ••· · " u"  ··    " u"        "  // 11
    u"        " u"  •••·  " u"·•○○☼•• " u"•○☼*○•••" u"••○☼••••" u"•·•••·• " u" ·••·   " u"        "  // 12
    u"        " u"  •••·  " u"·•○○☼•• " u"•○☼*○•••" u"••○☼••••" u"•·•••·• " u" ·••·   " u"        "  // 13
    u"        " u"  •○○•  " u"•○☼☼¤○• " u"○☼¤*☼•○•" u"•○☼¤○•○•" u"••○○••• " u" ••••·  " u"        "  // 14
    u"        " u"  •○○•  " u"•○☼☼¤○• " u"○☼¤*☼•○•" u"•○☼¤○•○•" u"••○○••• " u" ••••·  " u"        "  // 15
    u"        " u"  ○☼☼•  " u"•☼¤¤*☼○ " u"☼¤*•¤○☼•" u"○☼¤*☼○☼•" u"○○☼☼○○○ " u" •○○••  " u"        "  // 16
    u"        " u"  ○☼☼•  " u"•☼¤¤*☼○ " u"☼¤*•¤○☼•" u"○☼¤*☼○☼•" u"○○☼☼○○○·" u" •○○••  " u"        "  // 17
    u"        " u"  ☼¤¤○  " u"○¤***¤☼ " u"¤**·*☼¤○" u"☼¤*X¤☼¤○" u"☼☼¤¤☼☼☼•" u" ○☼☼○•  " u"        "  // 18
    u"        " u"  ☼¤¤○  " u"○¤***¤☼ " u"¤**·*☼¤○" u"☼¤**¤☼¤○" u"☼☼¤¤☼☼☼•" u" ○☼☼○•  " u"        "  // 19
    u"        " u"  ¤**☼  " u"☼***•*¤ " u"**• *¤*☼" u"¤¤X•*¤*☼" u"¤¤**¤¤¤○" u" ☼¤¤☼○  " u"        "  // 20
    u"        " u"  ¤**☼  " u"☼***•*¤ " u"**• *¤*☼" u"¤¤*•*¤*☼" u"¤¤**¤¤¤○" u" ☼¤¤☼○  " u"        "  // 21
    u"        " u"  ***¤  " u"¤*••·** " u"*•· •**¤" u"**• *X*¤" u"*******☼" u" ¤**¤☼  " u"        "  // 22
    u"        " u"  ***¤  " u"¤*•• ** " u"*•· •**¤" u"**•·***¤" u"*******☼" u" ¤**¤☼  " u"        "  // 23
    u"        " u"  *••*  " u"*X·  •* " u"•·  ·*X*" u"**· •*•*" u"**••***¤" u" ****¤  " u"        "  // 24
    u"        " u"  *••*  " u"*•·· •* " u"•   ·*•*" u"**· •*X*" u"**X•***¤" u" ****¤  " u"        "  // 25
    u"        " u"  •··*  " u"*    ·• " u"·  X • *" u"••  ·•·*" u"••· •••*" u" *••**  " u"        "  // 26
    u"        " u"  •··*  " u"*·   ·• " u"X   X•·*" u"••  ·• *" u"•• ·•••*" u" *••**  " u"        "  // 27
    u"        " u"  ·  •  " u"•     · " u"     · •" u" ·   · •" u"·   X··*" u" •··•*  " u"        "  // 28
    u"        " u"  ·  •  " u"•       " u"  X  · •" u"·    · •" u"··  · ·*" u" •··•*  " u"        "  // 29
    u"        " u"        " u"        " u"    X  ·" u"        " u"       •" u" ·  ·•  " u"        "  // 30
    u"        " u"     ·  " u"·       " u"       ·" u"        " u"       ·" u"     ·  " u"        ";  // 31

// Each string must hold exactly the characters its textSprite call uses, plus the terminator; a
// mismatch fails the build instead of leaving zero or cut characters.
static_assert(std::size(readyChars) == 9 + 1);
static_assert(std::size(goChars) == 3 + 1);
static_assert(std::size(bravoChars) == 6 + 1);
// burstChars joins 256 eight-character pieces by literal concatenation, so one piece of the wrong
// length breaks this count.
static_assert(std::size(burstChars) == 32 * 8 * 8 + 1);

}  // namespace

// These copy the compile-time boxes; because they are built from constant expressions, they are
// constant-initialised.
const Sprite wellFrame = wellFrameSprite;
const Sprite wellBackground = wellBackgroundSprite;
// Entry m is the 2-by-2 outline for open-side mask m: the four characters of blockChars[m] give
// the top row, then the bottom row.
const Sprite blockSprites[16] = {
    textSprite(0, 0, 2, 2, blockChars[0]),  textSprite(0, 0, 2, 2, blockChars[1]),
    textSprite(0, 0, 2, 2, blockChars[2]),  textSprite(0, 0, 2, 2, blockChars[3]),
    textSprite(0, 0, 2, 2, blockChars[4]),  textSprite(0, 0, 2, 2, blockChars[5]),
    textSprite(0, 0, 2, 2, blockChars[6]),  textSprite(0, 0, 2, 2, blockChars[7]),
    textSprite(0, 0, 2, 2, blockChars[8]),  textSprite(0, 0, 2, 2, blockChars[9]),
    textSprite(0, 0, 2, 2, blockChars[10]), textSprite(0, 0, 2, 2, blockChars[11]),
    textSprite(0, 0, 2, 2, blockChars[12]), textSprite(0, 0, 2, 2, blockChars[13]),
    textSprite(0, 0, 2, 2, blockChars[14]), textSprite(0, 0, 2, 2, blockChars[15]),
};
// Each text is shifted left by about half its width: 9 columns from -5, 3 from -2, 6 from -3.
const Sprite readySprite = textSprite(-5, 0, 9, 1, readyChars);
const Sprite goSprite = textSprite(-2, 0, 3, 1, goChars);
const Sprite bravoSprite = textSprite(-3, 0, 6, 1, bravoChars);
// The 32 frames lie back to back, 64 characters each, so frame f starts at chars[64 * f]; offsets
// -4, -4 put the origin on cell (4, 4) of each frame.
const Sprite burstSprite = textSprite(-4, -4, 8, 8, burstChars);
