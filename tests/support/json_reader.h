// A strict little JSON reader for tests of the headless output: checks the
// syntax and gives the parsed values. Numbers must be integers (the game only
// writes integers); strings come back as UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kovatest {

// A parsed value: only the fields that match kind carry data, and the rest keep their defaults.
// Object members keep their order and any duplicate keys.
struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    int64_t number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    bool has(std::string_view key) const {
        for (const auto& member : members)
            if (member.first == key) return true;
        return false;
    }
    // The member `key`; a null value when there is none.
    const JsonValue& operator[](std::string_view key) const {
        // A missing key yields this shared Null value, so a chain such as v["a"]["b"] over absent
        // members ends in Null instead of failing. With duplicate keys, the first one wins.
        static const JsonValue none;
        for (const auto& member : members)
            if (member.first == key) return member.second;
        return none;
    }
    // An index out of range throws std::out_of_range from at().
    const JsonValue& operator[](size_t index) const { return items.at(index); }
};

// A recursive-descent parser over the cursor at_ into text_. Each method consumes what it
// recognises and returns false at the first error, leaving the partly filled value behind.
class JsonReader {
public:
    // True when `text` is exactly one JSON value, with white space around it allowed.
    static bool parse(std::string_view text, JsonValue& out) {
        JsonReader reader(text);
        if (!reader.value(out, 0)) return false;
        reader.blanks();
        // Anything left after the value and its trailing blanks, such as the second value in "1
        // 2", rejects the whole text.
        return reader.at_ == text.size();
    }

private:
    explicit JsonReader(std::string_view text) : text_(text) {}

    void blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    bool take(char ch) {
        blanks();
        if (at_ < text_.size() && text_[at_] == ch) {
            ++at_;
            return true;
        }
        return false;
    }
    // Matches at the cursor without skipping blanks. substr stops at the end of the text, so a
    // cut-off word like "tru" fails.
    bool word(std::string_view w) {
        if (text_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }

    bool value(JsonValue& out, int depth) {
        // Nesting deeper than 64 arrays or objects fails instead of recursing further.
        if (depth > 64) return false;
        blanks();
        if (at_ >= text_.size()) return false;
        char ch = text_[at_];
        if (ch == '{') return object(out, depth);
        if (ch == '[') return array(out, depth);
        if (ch == '"') {
            out.kind = JsonValue::Kind::String;
            return string(out.text);
        }
        if (word("null")) {
            out.kind = JsonValue::Kind::Null;
            return true;
        }
        if (word("true") || word("false")) {
            out.kind = JsonValue::Kind::Bool;
            // Only "true" ends in "ue" ("false" ends in "se"), which tells the two words apart
            // after either one matched.
            out.boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
            return true;
        }
        // Anything else must be a number; a stray letter reaches number and fails there because it
        // has no digits.
        return number(out);
    }

    bool number(JsonValue& out) {
        bool negative = at_ < text_.size() && text_[at_] == '-';
        if (negative) ++at_;
        size_t start = at_;
        uint64_t magnitude = 0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            magnitude = magnitude * 10 + static_cast<uint64_t>(text_[at_] - '0');
            ++at_;
        }
        size_t digits = at_ - start;
        // Rejects an empty digit run, more than 19 digits and leading zeros such as "01", while a
        // single "0" passes. A fraction or exponent is not consumed, so "1.5" fails in the caller
        // on the "." that is left over.
        if (digits == 0 || digits > 19 || (digits > 1 && text_[start] == '0')) return false;
        out.kind = JsonValue::Kind::Number;
        out.number = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        return true;
    }

    // Encodes a code point in one to four bytes; for example, 0xE9 gives 0xC3 0xA9.
    static void appendUtf8(std::string& out, uint32_t cp) {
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

    bool hex4(uint32_t& out) {
        // Needs exactly four hex digits, in upper or lower case. When a later digit is bad, the
        // cursor has already moved past the digits read before it.
        if (at_ + 4 > text_.size()) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            char ch = text_[at_++];
            out <<= 4;
            if (ch >= '0' && ch <= '9') out |= static_cast<uint32_t>(ch - '0');
            else if (ch >= 'a' && ch <= 'f') out |= static_cast<uint32_t>(ch - 'a' + 10);
            else if (ch >= 'A' && ch <= 'F') out |= static_cast<uint32_t>(ch - 'A' + 10);
            else return false;
        }
        return true;
    }

    bool string(std::string& out) {
        if (!take('"')) return false;
        while (at_ < text_.size()) {
            unsigned char ch = static_cast<unsigned char>(text_[at_++]);
            if (ch == '"') return true;
            // Unescaped control characters below 0x20 are not allowed inside a string, and bytes
            // from 0x80 up are copied through unchanged.
            if (ch < 0x20) return false;
            if (ch != '\\') {
                out += static_cast<char>(ch);
                continue;
            }
            if (at_ >= text_.size()) return false;
            char escape = text_[at_++];
            switch (escape) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t cp = 0;
                if (!hex4(cp)) return false;
                if (cp >= 0xD800 && cp < 0xDC00) {
                    uint32_t low = 0;
                    if (!word("\\u") || !hex4(low) || low < 0xDC00 || low >= 0xE000) return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp < 0xE000) {
                    return false;
                }
                appendUtf8(out, cp);
                break;
            }
            default: return false;
            }
        }
        // Reaching the end of the text without a closing quote fails.
        return false;
    }

    bool array(JsonValue& out, int depth) {
        // This take cannot fail, because value sends the parse here only on '['.
        take('[');
        out.kind = JsonValue::Kind::Array;
        if (take(']')) return true;
        // Each comma must be followed by another value, so a trailing comma as in "[1,]" fails
        // when value meets ']'.
        do {
            out.items.emplace_back();
            if (!value(out.items.back(), depth + 1)) return false;
        } while (take(','));
        return take(']');
    }

    bool object(JsonValue& out, int depth) {
        take('{');
        out.kind = JsonValue::Kind::Object;
        if (take('}')) return true;
        do {
            std::string key;
            blanks();
            // Keys must be quoted strings, so an unquoted word used as a key fails here.
            if (!string(key) || !take(':')) return false;
            out.members.emplace_back(std::move(key), JsonValue{});
            if (!value(out.members.back().second, depth + 1)) return false;
        } while (take(','));
        return take('}');
    }

    std::string_view text_;
    size_t at_ = 0;
};

// The number of code points of UTF-8 text.
inline size_t utf8Length(std::string_view text) {
    size_t count = 0;
    for (char ch : text)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace kovatest
