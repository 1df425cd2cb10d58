// A small JSON writer for the headless runner's output: compact, one value
// after another, commas and quoting done here. Writes to a stdio stream or a
// string (nowhere when the stream is null); no allocation of its own when
// writing to a stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class JsonWriter {
public:
    explicit JsonWriter(std::FILE* out) : file_(out) {}
    explicit JsonWriter(std::string& out) : text_(&out) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The name of the next member of the current object.
    void key(std::string_view name);

    void number(int64_t value);
    void boolean(bool value);
    void null();
    // UTF-8 text, escaped as JSON needs.
    void string(std::string_view text);
    // UTF-16 text, turned into UTF-8 (a lone surrogate becomes U+FFFD).
    void string(const char16_t* text, size_t length);
    // Writes text as it is, outside any value (a newline between records).
    void raw(std::string_view text) { write(text); }
    // Writes UTF-16 text as plain UTF-8, outside any value and unescaped.
    void raw(const char16_t* text, size_t length);

private:
    static constexpr int MaxDepth = 16;

    void write(std::string_view text);
    void beforeValue();
    void open(char bracket);
    void close(char bracket);
    void character(uint32_t codePoint, bool escape);
    void utf16(const char16_t* text, size_t length, bool escape);

    std::FILE* file_ = nullptr;
    std::string* text_ = nullptr;
    int depth_ = 0;
    bool hasItems_[MaxDepth] = {};
    bool afterKey_ = false;
};
