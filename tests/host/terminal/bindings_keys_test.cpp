// The key names of kova.conf mean the keys the terminal's key decoder reports.
#include <gtest/gtest.h>

#include <string>

#include "host/bindings.h"
#include "host/terminal/key_decoder.h"

namespace {

struct Case {
    const char* name;  // as kova.conf writes it
    const char* bytes;  // what a terminal sends for the key
};

TEST(BindingsKeys, NamesMatchTheDecodedKeys) {
    const Case cases[] = {
        {"j", "j"},           {"J", "J"},           {"5", "5"},           {"Space", " "},         {"Tab", "\t"},
        {"Enter", "\r"},      {"Backspace", "\x7f"}, {"Left", "\x1b[D"},  {"Up", "\x1bOA"},       {"F1", "\x1bOP"},
        {"F5", "\x1b[15~"},   {"F12", "\x1b[24~"},  {"PageUp", "\x1b[5~"}, {"Delete", "\x1b[3~"}, {"Home", "\x1b[H"},
        {"j", "\x1b[106;1:1u"},  // kitty protocol
    };
    for (const Case& c : cases) {
        KeyDecoder decoder{};
        DecodedEvent events[4];
        const std::string bytes = c.bytes;
        const int count =
            decodeKeys(decoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, events, 4);
        ASSERT_EQ(count, 1) << c.name;
        EXPECT_EQ(events[0].key, keyCodeOf(c.name)) << c.name;
    }
}

}  // namespace
