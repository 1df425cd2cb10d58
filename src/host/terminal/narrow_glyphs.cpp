/*
 * Maps one UTF-16 character to what a non-UTF-8 terminal can show: printable ASCII as itself,
 * control codes as a space, table entries as ASCII or a line-drawing letter, anything else as '?'.
 */
#include "host/terminal/narrow_glyphs.h"

namespace {

constexpr struct {
    char16_t ch;
    NarrowGlyph glyph;
} Glyphs[] = {
    {u'─', {0, 'q'}},   {u'═', {0, 'q'}},   {u'│', {0, 'x'}},   {u'║', {0, 'x'}},   {u'┌', {0, 'l'}},
    {u'╔', {0, 'l'}},   {u'┐', {0, 'k'}},   {u'╗', {0, 'k'}},   {u'└', {0, 'm'}},   {u'╚', {0, 'm'}},
    {u'┘', {0, 'j'}},   {u'╝', {0, 'j'}},   {u'░', {'.', 0}},   {u'▒', {':', 0}},   {u'▓', {'#', 0}},
    {u'█', {'#', 0}},   {u'•', {'o', 0}},   {u'·', {'.', 0}},   {u'¤', {'*', 0}},   {u'☼', {'*', 0}},
    {u'○', {'O', 0}},
};

}  // namespace

NarrowGlyph narrowGlyph(char16_t ch) {
    if (ch >= 0x20 && ch < 0x7F) return {static_cast<char>(ch), 0};
    if (ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0)) return {' ', 0};
    // Linear search; the first match wins.
    for (const auto& entry : Glyphs)
        if (entry.ch == ch) return entry.glyph;
    return {'?', 0};
}
