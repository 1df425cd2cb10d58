/*
 * Builds the reference picture and the bytes of a full repaint. expectedLook turns a game cell
 * into the character, weight and colours the terminal should show. presentNaive writes every row
 * from those looks, and firstDifference checks a captured terminal against the same looks, so the
 * bytes written and the picture checked follow one rule.
 */
#include "bench/naive_presenter.h"

#include <cwchar>

namespace {

// The character the terminal backend puts in a cell (see putCell there).
char32_t displayChar(char16_t ch, bool blank) {
    // Blank cells and C0 or C1 control codes show as a space.
    if (blank || ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) return U' ';
    // A lone UTF-16 surrogate, or a character wcwidth does not call one column wide, shows as '?'.
    if (ch >= 0xD800 && ch <= 0xDFFF) return U'?';
    return wcwidth(static_cast<wchar_t>(ch)) == 1 ? ch : U'?';
}

// At most three bytes are needed because the character comes from a char16_t; for example U+00E9
// gives 0xC3 0xA9.
void appendUtf8(char32_t ch, std::string& out) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

// A negative colour picks the default (39 or 49), 0 to 7 the basic codes and 8 upward the bright
// range, so foreground 9 gives 30 + 60 + 1 = 91.
void appendColour(int colour, bool foreground, std::string& out) {
    const int base = foreground ? 30 : 40;
    out += std::to_string(colour < 0 ? base + 9 : colour < 8 ? base + colour : base + 60 + colour - 8);
}

}  // namespace

VtCell expectedLook(const Cell& cell, ColourDepth depth) {
    const CellStyle style = cellStyle(cell.attr, depth);
    VtCell look;
    look.ch = displayChar(cell.ch, style.blank);
    look.bold = style.bold;
    // Pair 0 keeps the colours a fresh VtCell holds.
    if (style.pair != 0) {
        int fg = 0, bg = 0;
        pairColours(depth, style.pair, fg, bg);
        look.fg = static_cast<int16_t>(fg);
        look.bg = static_cast<int16_t>(bg);
    }
    return look;
}

bool looksSame(const VtCell& shown, const VtCell& wanted) {
    if (shown.ch != wanted.ch || shown.bg != wanted.bg || shown.reverse != wanted.reverse) return false;
    // A space shows no foreground, so its foreground colour and weight are ignored.
    return shown.ch == U' ' || (shown.fg == wanted.fg && shown.bold == wanted.bold);
}

void presentNaive(const Cell* cells, ColourDepth depth, std::string& out) {
    for (int row = 0; row < ScreenRows; ++row) {
        out += "\x1b[" + std::to_string(row + 1) + "H";
        // The pen is forgotten at each row start, so every row opens with a full colour sequence.
        VtCell pen;
        bool penKnown = false;
        for (int col = 0; col < ScreenCols; ++col) {
            const VtCell look = expectedLook(cells[row * ScreenCols + col], depth);
            if (!penKnown || look.fg != pen.fg || look.bg != pen.bg || look.bold != pen.bold) {
                // 22 clears bold, so a plain cell never inherits weight from the cell before it.
                out += look.bold ? "\x1b[1;" : "\x1b[22;";
                appendColour(look.fg, true, out);
                out += ';';
                appendColour(look.bg, false, out);
                out += 'm';
                pen = look;
                penKnown = true;
            }
            appendUtf8(look.ch, out);
        }
    }
}

int firstDifference(const VTerm& term, int row0, int col0, const Cell* cells, ColourDepth depth) {
    for (int i = 0; i < ScreenCols * ScreenRows; ++i)
        if (!looksSame(term.at(row0 + i / ScreenCols, col0 + i % ScreenCols), expectedLook(cells[i], depth)))
            return i;
    return -1;
}
