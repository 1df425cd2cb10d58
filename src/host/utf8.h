// UTF-16 text of the game (the report, the picture's cells) as UTF-8 for the
// host's output: the headless runner, the records and the page; and outside
// text made safe to print.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Appends `text` as UTF-8; a surrogate pair becomes its code point, a lone
// surrogate U+FFFD.
void appendUtf8(std::string& out, const char16_t* text, size_t length);
inline std::string utf8Of(const char16_t* text, size_t length) {
    std::string out;
    appendUtf8(out, text, length);
    return out;
}

// Outside text (a file name, a line of kova.conf, an environment value, an
// argument) made safe to print: control characters (C0 with tab and newline,
// DEL, C1) and bytes that are not UTF-8 become "\xNN", one per byte, so none
// reaches a terminal as a command and every output stays valid UTF-8.
// Everything the program prints that it did not write itself goes through
// here: messages, the records' tables, their JSON. For JSON the C0 controls
// stay, as the JSON writer escapes them itself ("\t", "\u001b").
enum class TextFor { Terminal, Json };
std::string printableText(std::string_view text, TextFor use = TextFor::Terminal);
// "kova: MESSAGE" and a newline on `out`, the message made printable.
void printMessage(std::FILE* out, std::string_view message);
