// What a picture cell shows where the locale is not UTF-8 (LANG=C, a VT100):
// called by the terminal's screen for every cell it draws in that case.
//
// - Lines and corners come from the terminal's line-drawing set (ACS), named
//   by their VT100 letters; the caller turns them into ncurses' ACS_ values.
// - Shades and the dots and rings of the picture become ASCII of about the
//   same weight; printable ASCII stays as it is; anything else is '?'.
#pragma once

struct NarrowGlyph {
    char ascii;  // the character to show, when `acs` is 0
    char acs;    // a VT100 line-drawing letter ('q' a horizontal line...), or 0
};

NarrowGlyph narrowGlyph(char16_t ch);
