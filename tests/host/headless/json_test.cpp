/*
 * Tests JsonWriter, which appends JSON text to a caller's std::string. Objects and arrays are
 * opened and closed by calls, keys are set by calls, and values are written by scalar calls, with
 * the writer placing every comma itself. Strings may come as UTF-8 or as a UTF-16 pointer and
 * length, and both must be escaped so that the test's strict parser reads back the same UTF-8. raw
 * writes text without escaping, converting UTF-16 to UTF-8.
 */
#include "host/headless/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/json.h"

using kovatest::Json;
using kovatest::parseJson;

namespace {

TEST(JsonWriter, NestsWithCommasInTheRightPlaces) {
    std::string text;
    JsonWriter json(text);
    json.beginObject();
    json.key("a");
    json.beginArray();
    json.endArray();
    json.key("b");
    json.beginArray();
    // The two extremes of int64_t must be written digit for digit, including the most negative
    // value, which has no positive counterpart.
    json.number(INT64_MIN);
    json.number(INT64_MAX);
    json.beginArray();
    json.number(-1);
    json.endArray();
    json.beginObject();
    json.endObject();
    json.null();
    json.boolean(true);
    json.boolean(false);
    json.endArray();
    json.key("c");
    json.string("");
    json.endObject();
    // Empty arrays and objects nested inside an array take commas like any other value, and the
    // empty string is written as "".
    EXPECT_EQ(text, R"({"a":[],"b":[-9223372036854775808,9223372036854775807,[-1],{},null,true,false],"c":""})");
}

TEST(JsonWriter, EscapesStringsSoTheyReadBackTheSame) {
    struct Case {
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {u"Grade:\t\t 9\nLevel:", "Grade:\t\t 9\nLevel:"},
        {u"quote \" backslash \\ slash /", "quote \" backslash \\ slash /"},
        {std::u16string(u"nul \0 bell \a del \x7F", 18), std::string("nul \0 bell \a del \x7F", 18)},
        {u"\r\b\f\x1F", "\r\b\f\x1F"},
        {u"░╔═╗ ·•○☼¤", "░╔═╗ ·•○☼¤"},
        {u"\U0001F600 pair", "\U0001F600 pair"},
        {std::u16string(1, char16_t(0xD800)) + u"x" + std::u16string(1, char16_t(0xDC00)), "\uFFFDx\uFFFD"},
    };
    for (const Case& c : cases) {
        std::string fromUtf16, fromUtf8;
        JsonWriter(fromUtf16).string(c.utf16.data(), c.utf16.size());
        JsonWriter(fromUtf8).string(c.utf8);
        Json value;
        // The reader refuses raw control characters, so this also shows they were escaped.
        ASSERT_TRUE(parseJson(fromUtf16, value)) << fromUtf16;
        EXPECT_EQ(value.get<std::string>(), c.utf8);
        // In the last case the UTF-8 input holds real U+FFFD while the UTF-16 input holds bad
        // surrogates, so for that case only the decoded value is compared.
        if (c.utf8.find("\uFFFD") == std::string::npos) {
            EXPECT_EQ(fromUtf8, fromUtf16) << "UTF-8 and UTF-16 text are written alike";
        }
    }
}

TEST(JsonWriter, RawTextIsPlainUtf8) {
    std::string text;
    JsonWriter json(text);
    const std::u16string report = u"Grade:\t\tS9\n░";
    // Tabs, the newline and ░ are written as their plain UTF-8 bytes, with no quotes and no
    // escapes.
    json.raw(report.data(), report.size());
    json.raw("\n");
    EXPECT_EQ(text, "Grade:\t\tS9\n░\n");
}

}  // namespace
