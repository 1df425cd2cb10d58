/*
 * Converts UTF-16 text to UTF-8, and makes byte strings printable. printableText keeps each
 * well-formed printable UTF-8 sequence and writes any other byte as \xHH. It escapes one byte at a
 * time, so decoding resumes at the very next byte. printMessage prefixes "kova: " and writes the
 * line in a single fwrite.
 */
#include "host/utf8.h"

#include <cstdint>

namespace {

// Picks one to four bytes by range; appendUtf8 passes at most 0x10FFFF.
void appendCodePoint(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

void appendUtf8(std::string& out, const char16_t* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const uint32_t unit = text[i];
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x1F600,
        // written as F0 9F 98 80.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            appendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
            ++i;
        } else {
            // A lone surrogate, high without a following low or a stray low, becomes U+FFFD.
            appendCodePoint(out, unit >= 0xD800 && unit < 0xE000 ? 0xFFFDu : unit);
        }
    }
}

namespace {

// The length of the UTF-8 sequence at `at` that is a printable character;
// 0 when the byte there is a control character or not UTF-8.
size_t printableSequence(std::string_view text, size_t at, TextFor use) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    // Under Json, bytes below 0x20 are kept as they are; otherwise they are escaped. DEL and C1
    // controls are escaped under both uses.
    if (lead < 0x20) return use == TextFor::Json ? 1 : 0;
    if (lead == 0x7F) return 0;
    if (lead < 0x80) return 1;
    size_t length = 0;
    uint32_t cp = 0;
    // Leads C0, C1 and F5 to FF, and continuation bytes in lead position, fall to the final else.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, cp = lead & 0x1Fu;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, cp = lead & 0x0Fu;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, cp = lead & 0x07u;
    else return 0;
    // A sequence cut off by the end of the text is rejected, and its bytes are then escaped one by
    // one.
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(at + i) & 0x3Fu);
    }
    constexpr uint32_t Shortest[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values above 0x10FFFF (F4 90 80
    // 80) and encoded surrogates (ED A0 80).
    if (cp < Shortest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;
    if (cp >= 0x80 && cp < 0xA0) return 0;  // C1 controls
    return length;
}

}  // namespace

std::string printableText(std::string_view text, TextFor use) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = printableSequence(text, at, use);
        if (length > 0) {
            out.append(text.substr(at, length));
            at += length;
            continue;
        }
        static constexpr char Hex[] = "0123456789ABCDEF";
        // Byte 0x1B becomes the four characters \x1B.
        const auto byte = static_cast<uint8_t>(text[at++]);
        out += "\\x";
        out += Hex[byte >> 4];
        out += Hex[byte & 15];
    }
    return out;
}

void printMessage(std::FILE* out, std::string_view message) {
    const std::string text = "kova: " + printableText(message) + "\n";
    std::fwrite(text.data(), 1, text.size(), out);
}
