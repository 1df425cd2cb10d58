// Outside text made safe to print: what a file name, a line of kova.conf or
// an environment value may hold never reaches the terminal as a command.
#include <gtest/gtest.h>

#include <string>

#include "host/utf8.h"
#include "support/printable.h"

namespace {

// Each case pairs input with the exact result expected. Control characters, DEL, C1 controls and
// any byte that is not part of well-formed UTF-8 become \xHH escapes in uppercase hex, one per
// byte. Valid UTF-8 text of any sequence length passes through unchanged.
TEST(PrintableText, ShowsEveryControlAndStrayByteAndKeepsTheRest) {
    const struct {
        const char* what;
        std::string in;
        std::string out;
    } cases[] = {
        {"plain text", "left = j", "left = j"},
        {"UTF-8 of every length", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE"},
        {"an escape sequence that sets the title and clears",
         "\x1B]0;PWNED\x07\x1B[2J = j", "\\x1B]0;PWNED\\x07\\x1B[2J = j"},
        {"a bare CR, a tab, a newline", "a\rb\tc\nd", "a\\x0Db\\x09c\\x0Ad"},
        {"NUL does not cut the text", std::string("a\0b", 3), "a\\x00b"},
        {"DEL", "a\x7F", "a\\x7F"},
        {"C1 controls as UTF-8 (CSI, NEL)", "\xC2\x9B" "2J\xC2\x85", "\\xC2\\x9B" "2J\\xC2\\x85"},
        {"C1 controls as single bytes", "\x9B" "2J", "\\x9B" "2J"},
        {"bytes that are not UTF-8", "\xFF\xFE.kova", "\\xFF\\xFE.kova"},
        {"a truncated sequence", "a\xE2\x82", "a\\xE2\\x82"},
        {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
    };
    // Besides the exact match, each result is also checked with the support helper
    // `printableOutput`.
    for (const auto& c : cases) {
        const std::string shown = printableText(c.in);
        EXPECT_EQ(shown, c.out) << c.what;
        EXPECT_TRUE(kovatest::printableOutput(shown)) << c.what;
    }
}

// In JSON mode, C0 controls such as tab and ESC are passed through for the JSON writer to escape.
// DEL, C1 controls encoded as UTF-8 and bytes that are not UTF-8 are still shown as \xHH.
TEST(PrintableText, LeavesC0ToTheJsonWriterAndShowsTheRest) {
    EXPECT_EQ(printableText("a\tb\x1B[2J", TextFor::Json), "a\tb\x1B[2J");
    EXPECT_EQ(printableText("a\x7F\xC2\x85\xFF", TextFor::Json), "a\\x7F\\xC2\\x85\\xFF");
}

}  // namespace
