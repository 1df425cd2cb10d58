// The host's JSON text: members in the order they are set, numbers and
// strings written as the traces and dumps of recorded games have always
// had them, and the game's UTF-16 text turned into UTF-8.
#include "host/json_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/utf8.h"
#include "support/json.h"

using kovatest::Json;
using kovatest::parseJson;

namespace {

TEST(JsonText, KeepsMembersInTheOrderSetAndNestsCompactly) {
    OrderedJson j = OrderedJson::object();
    j["z"] = OrderedJson::array();
    OrderedJson& b = j["b"] = OrderedJson::array();
    b.push_back(INT64_MIN);
    b.push_back(INT64_MAX);
    b.push_back(OrderedJson::array({int64_t{-1}}));
    b.push_back(OrderedJson::object());
    b.push_back(nullptr);
    b.push_back(true);
    b.push_back(false);
    j["a"] = "";
    j["z"] = 5;  // setting a member again keeps its place
    EXPECT_EQ(jsonText(j), R"({"z":5,"b":[-9223372036854775808,9223372036854775807,[-1],{},null,true,false],"a":""})");
}

TEST(JsonText, EscapesOnlyWhatJsonNeedsAndReadsBackTheSame) {
    struct Case {
        std::u16string utf16;
        std::string written;  // between the quotes
        std::string read;
    };
    const Case cases[] = {
        // The report: tabs and newlines escaped, the rest as it is.
        {u"Grade:\t\t 9\nLevel:", R"(Grade:\t\t 9\nLevel:)", "Grade:\t\t 9\nLevel:"},
        {u"quote \" backslash \\ slash /", R"(quote \" backslash \\ slash /)", "quote \" backslash \\ slash /"},
        {std::u16string(u"nul \0 bell \a del \x7F", 18), "nul \\u0000 bell \\u0007 del \x7F",
         std::string("nul \0 bell \a del \x7F", 18)},
        {u"\r\x1F", R"(\r\u001f)", "\r\x1F"},
        // The picture's characters stay UTF-8, never \u escapes.
        {u"░╔═╗ ·•○☼¤", "░╔═╗ ·•○☼¤", "░╔═╗ ·•○☼¤"},
        {u"\U0001F600 pair", "\U0001F600 pair", "\U0001F600 pair"},
        {std::u16string(1, char16_t(0xD800)) + u"x" + std::u16string(1, char16_t(0xDC00)), "\uFFFDx\uFFFD",
         "\uFFFDx\uFFFD"},
    };
    for (const Case& c : cases) {
        const std::string text = jsonText(utf8Of(c.utf16.data(), c.utf16.size()));
        EXPECT_EQ(text, "\"" + c.written + "\"");
        Json value;
        // The reader refuses raw control characters, so this also shows they were escaped.
        ASSERT_TRUE(parseJson(text, value)) << text;
        EXPECT_EQ(value.get<std::string>(), c.read);
    }
}

TEST(JsonText, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    // A kept game's file name can hold any byte; the output stays JSON.
    const std::string text = jsonText(OrderedJson(std::string("a\xFF" "b\xC3")));
    EXPECT_EQ(text, "\"a\uFFFDb\uFFFD\"");
    Json value;
    EXPECT_TRUE(parseJson(text, value)) << text;
}

TEST(Utf8, TurnsTheGamesTextIntoUtf8) {
    std::string text = "kept ";
    const std::u16string report = u"Grade:\t\tS9\n░\U0001F600";
    appendUtf8(text, report.data(), report.size());
    EXPECT_EQ(text, "kept Grade:\t\tS9\n░\U0001F600");
    const char16_t lone[] = {u'a', char16_t(0xDC00), char16_t(0xD800)};
    EXPECT_EQ(utf8Of(lone, 3), "a\uFFFD\uFFFD");
    EXPECT_EQ(utf8Of(lone, 0), "");
}

}  // namespace
