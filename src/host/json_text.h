// How KOVA writes JSON (the headless runner's trace and dump, kova --records
// --json, the page's exports): nlohmann-json objects that keep their members
// in the order they are set, written compact on one line. Bytes that are not
// UTF-8 (a file name can hold any) become U+FFFD, so the output stays JSON.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

using OrderedJson = nlohmann::ordered_json;

// Appends `value` as compact JSON.
inline void appendJson(std::string& out, const OrderedJson& value) {
    out += value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}
inline std::string jsonText(const OrderedJson& value) {
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}
