/*
 * Writes compact JSON to a stdio stream or appends it to a string. A per-depth flag records
 * whether a container already holds an item, so commas land only between values. Keys go through
 * string() and set a flag that drops the next comma. Text is escaped byte by byte when it is
 * UTF-8, or turned from UTF-16 units into UTF-8 one code point at a time.
 */
#include "host/headless/json.h"

#include <charconv>

// With a null stream and no string, the text is dropped.
void JsonWriter::write(std::string_view text) {
    if (file_ != nullptr) std::fwrite(text.data(), 1, text.size(), file_);
    else if (text_ != nullptr) text_->append(text);
}

// A comma before every value but the first of an array or object; a value
// right after its key needs none.
void JsonWriter::beforeValue() {
    // A key already wrote its comma through string(), so the value that follows it writes none.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // Top-level values get no comma between them.
    if (depth_ == 0 || depth_ > MaxDepth) return;
    if (hasItems_[depth_ - 1]) write(",");
    hasItems_[depth_ - 1] = true;
}

void JsonWriter::open(char bracket) {
    beforeValue();
    write(std::string_view(&bracket, 1));
    // The new level starts empty, so its first value writes no comma; levels past MaxDepth keep no
    // flag.
    if (depth_ < MaxDepth) hasItems_[depth_] = false;
    ++depth_;
}

void JsonWriter::close(char bracket) {
    --depth_;
    write(std::string_view(&bracket, 1));
}

void JsonWriter::beginObject() { open('{'); }
void JsonWriter::endObject() { close('}'); }
void JsonWriter::beginArray() { open('['); }
void JsonWriter::endArray() { close(']'); }

void JsonWriter::key(std::string_view name) {
    // string() runs beforeValue, so the comma between members comes before the key, not before its
    // value.
    string(name);
    write(":");
    afterKey_ = true;
}

void JsonWriter::number(int64_t value) {
    beforeValue();
    char digits[24];
    // 24 chars hold any int64 (at most 20 with the sign), so to_chars has room for every value.
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    write(std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    write(value ? "true" : "false");
}

void JsonWriter::null() {
    beforeValue();
    write("null");
}

// One code point as UTF-8, escaped where a JSON string needs it.
void JsonWriter::character(uint32_t cp, bool escape) {
    static constexpr char Hex[] = "0123456789abcdef";
    if (escape) {
        switch (cp) {
        case '"': write("\\\""); return;
        case '\\': write("\\\\"); return;
        case '\n': write("\\n"); return;
        case '\t': write("\\t"); return;
        case '\r': write("\\r"); return;
        default: break;
        }
        if (cp < 0x20) {
            const char control[] = {'\\', 'u', '0', '0', Hex[cp >> 4], Hex[cp & 15]};
            write(std::string_view(control, sizeof control));
            return;
        }
    }
    char out[4];
    size_t n = 0;
    // The code point's range sets the byte count: 0xE9 takes two bytes, 0xC0|3 and 0x80|0x29,
    // giving C3 A9.
    if (cp < 0x80) {
        out[n++] = static_cast<char>(cp);
    } else if (cp < 0x800) {
        out[n++] = static_cast<char>(0xC0 | (cp >> 6));
        out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out[n++] = static_cast<char>(0xE0 | (cp >> 12));
        out[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out[n++] = static_cast<char>(0xF0 | (cp >> 18));
        out[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    write(std::string_view(out, n));
}

void JsonWriter::string(std::string_view text) {
    beforeValue();
    write("\"");
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(text[i]);
        // Runs of plain bytes are written in one piece; only a byte that needs escaping breaks the
        // run.
        if (ch >= 0x20 && ch != '"' && ch != '\\') continue;  // bytes of UTF-8 pass through
        write(text.substr(start, i - start));
        character(ch, true);
        start = i + 1;
    }
    write(text.substr(start));
    write("\"");
}

void JsonWriter::utf16(const char16_t* text, size_t length, bool escape) {
    for (size_t i = 0; i < length; ++i) {
        uint32_t unit = text[i];
        // A high surrogate followed by a low one is one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            character(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u), escape);
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            character(0xFFFD, escape);
        } else {
            character(unit, escape);
        }
    }
}

void JsonWriter::string(const char16_t* text, size_t length) {
    beforeValue();
    write("\"");
    utf16(text, length, true);
    write("\"");
}

void JsonWriter::raw(const char16_t* text, size_t length) { utf16(text, length, false); }
