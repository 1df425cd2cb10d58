// JSON for tests of the headless output, read with nlohmann-json.
#pragma once
#include <nlohmann/json.hpp>
#include <cstddef>
#include <string_view>

namespace kovatest {

using Json = nlohmann::json;

// True when `text` is exactly one JSON value (white space around it allowed).
inline bool parseJson(std::string_view text, Json& out) {
    out = Json::parse(text, nullptr, false);
    return !out.is_discarded();
}

// Code points in UTF-8 text.
inline size_t utf8Length(std::string_view text) {
    size_t count = 0;
    for (char ch : text)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace kovatest
