// UTF-16 text of the game (the report, the picture's cells) as UTF-8 for the
// host's output: the headless runner, the records and the page.
#pragma once
#include <cstddef>
#include <string>

// Appends `text` as UTF-8; a surrogate pair becomes its code point, a lone
// surrogate U+FFFD.
void appendUtf8(std::string& out, const char16_t* text, size_t length);
inline std::string utf8Of(const char16_t* text, size_t length) {
    std::string out;
    appendUtf8(out, text, length);
    return out;
}
