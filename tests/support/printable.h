// Whether output is safe for a terminal: no control character but the
// newline (C0, DEL, C1) and nothing that is not UTF-8. Written apart from
// the program's own printableText, so a test does not check it against itself.
#pragma once
#include <cstdint>
#include <string_view>

namespace kovatest {

inline bool printableOutput(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if (byte == '\n' || (byte >= 0x20 && byte < 0x7F)) {
            ++i;
            continue;
        }
        int length = byte >= 0xF0 && byte <= 0xF4 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 && byte < 0xE0 ? 2 : 0;
        if (length == 0 || i + length > text.size()) return false;
        uint32_t cp = byte & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            cp = cp << 6 | (next & 0x3F);
        }
        const uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < shortest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000) || cp < 0xA0) return false;
        i += length;
    }
    return true;
}

}  // namespace kovatest
