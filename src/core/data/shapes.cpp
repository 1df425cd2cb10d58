#include "core/data/shapes.h"

#include <array>

namespace {

// Each shape as four box rows; per row the four rotations, 4 columns each.
// Filled cells are numbered 1 to 4 in reading order of each rotation.
constexpr const char* ShapePictures[9][4] = {
    {"", "", "", ""},  // shape indices 0 and 1 are empty
    {"", "", "", ""},
    // I
    {".... ..X. .... ..X.", "XXXX ..X. XXXX ..X.", ".... ..X. .... ..X.", ".... ..X. .... ..X."},
    // Z
    {".... ..X. .... ..X.", "XX.. .XX. XX.. .XX.", ".XX. .X.. .XX. .X..", ".... .... .... ...."},
    // S
    {".... X... .... X...", ".XX. XX.. .XX. XX..", "XX.. .X.. XX.. .X..", ".... .... .... ...."},
    // J
    {".... .XX. .... .X..", "XXX. .X.. X... .X..", "..X. .X.. XXX. XX..", ".... .... .... ...."},
    // L
    {".... .X.. .... XX..", "XXX. .X.. ..X. .X..", "X... .XX. XXX. .X..", ".... .... .... ...."},
    // O
    {".... .... .... ....", ".XX. .XX. .XX. .XX.", ".XX. .XX. .XX. .XX.", ".... .... .... ...."},
    // T
    {".... .X.. .... .X..", "XXX. .XX. .X.. XX..", ".X.. .X.. XXX. .X..", ".... .... .... ...."},
};

constexpr std::array<uint8_t, 9 * 64> buildShapeTable() {
    std::array<uint8_t, 9 * 64> table{};
    for (int s = 0; s < 9; ++s) {
        int numbers[4] = {0, 0, 0, 0};
        for (int r = 0; r < 4; ++r) {
            int q = 0, c = 0;
            for (const char* p = ShapePictures[s][r]; *p; ++p) {
                if (*p == ' ') {
                    ++q;
                    c = 0;
                    continue;
                }
                if (*p == 'X') table[s * 64 + r * 16 + q * 4 + c] = static_cast<uint8_t>(++numbers[q]);
                ++c;
            }
        }
    }
    return table;
}

}  // namespace

const std::array<uint8_t, 9 * 64> ShapeTable = buildShapeTable();

const uint8_t shapeColours[12] = {20, 0, 4, 2, 5, 1, 4, 6, 3, 7, 15, 6};
