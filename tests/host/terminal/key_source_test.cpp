/*
 * Checks how chooseKeySource picks a key source from an InputChoice and the KeySourceFacts the
 * terminal gave, and that the source names parse back as input choices. Each case starts from
 * Nothing and changes only the facts it needs through with(). Auto cases check the chosen kind and
 * whether the win32-input-mode query is still worth trying. Choices made by hand are checked both
 * where every source is available and where none is, with the exact refusal text.
 */
#include "host/terminal/key_source.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every fact absent or unanswered: under Auto this gives Guess, with tryWin32 still true.
constexpr KeySourceFacts Nothing{false, Win32Answer::None, false, false, nullptr, nullptr};

// A captureless lambda converts to this function pointer, so each table row can spell out only the
// facts that differ from Nothing.
KeySourceFacts with(void (*change)(KeySourceFacts&)) {
    KeySourceFacts facts = Nothing;
    change(facts);
    return facts;
}

// Auto takes the most exact source found; win32-input-mode is asked for on
// the chance whenever the terminal did not say it lacks it.
TEST(KeySource, AutoTakesTheMostExactSourceFound) {
    const struct {
        const char* what;
        KeySourceFacts facts;
        KeySourceKind kind;
        bool tryWin32;
    } cases[] = {
        {"nothing", Nothing, KeySourceKind::Guess, true},
        {"everything", with([](KeySourceFacts& f) { f = {true, Win32Answer::Yes, true, true, nullptr, nullptr}; }),
         KeySourceKind::Kitty, false},
        {"win32 said yes, X too", with([](KeySourceFacts& f) { f.win32 = Win32Answer::Yes, f.x11 = true; }),
         KeySourceKind::Win32, false},
        {"X, win32 unanswered", with([](KeySourceFacts& f) { f.x11 = true; }), KeySourceKind::X11, true},
        {"X, win32 said no", with([](KeySourceFacts& f) { f.x11 = true, f.win32 = Win32Answer::No; }),
         KeySourceKind::X11, false},
        {"X and the console", with([](KeySourceFacts& f) { f.x11 = true, f.console = true; }), KeySourceKind::X11,
         false},
        {"the console", with([](KeySourceFacts& f) { f.console = true; }), KeySourceKind::Console, false},
        {"win32 said no", with([](KeySourceFacts& f) { f.win32 = Win32Answer::No; }), KeySourceKind::Guess, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // For example, "X, win32 unanswered" (x11 true, win32 None) gives X11 with tryWin32 true.
        // "X, win32 said no" keeps X11 but turns tryWin32 off. Adding console also turns it off.
        const KeySourceChoice choice = chooseKeySource(InputChoice::Auto, c.facts);
        EXPECT_TRUE(choice.ok);
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.tryWin32, c.tryWin32);
    }
}

TEST(KeySource, AChoiceByHandIsTakenOnlyWhereItIsAvailable) {
    const KeySourceFacts all{true, Win32Answer::Yes, true, true, nullptr, nullptr};
    // Only Guess is available here, and the X11 refusal must be the x11Why text passed through as
    // given.
    const KeySourceFacts noWin32 = with([](KeySourceFacts& f) { f.win32 = Win32Answer::No, f.x11Why = "no X display"; });
    const struct {
        InputChoice choice;
        KeySourceKind kind;
        const char* refusal;  // with noWin32; null: taken
    } cases[] = {
        {InputChoice::Kitty, KeySourceKind::Kitty, "the terminal did not answer the kitty keyboard protocol's query"},
        {InputChoice::Win32, KeySourceKind::Win32, "the terminal says it does not know win32-input-mode"},
        {InputChoice::X11, KeySourceKind::X11, "no X display"},
        {InputChoice::Console, KeySourceKind::Console, "standard input is not a virtual console"},
        {InputChoice::Guess, KeySourceKind::Guess, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.choice));
        // With every source present, each choice by hand gives its own kind and never asks to try
        // win32.
        KeySourceChoice choice = chooseKeySource(c.choice, all);
        EXPECT_TRUE(choice.ok);
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_FALSE(choice.tryWin32);
        choice = chooseKeySource(c.choice, noWin32);
        // Guess is never refused; every other choice must fail with its fixed refusal string.
        EXPECT_EQ(choice.ok, c.refusal == nullptr);
        if (c.refusal != nullptr) {
            EXPECT_STREQ(choice.refusal, c.refusal);
        }
    }
    // By hand, win32-input-mode is taken only when the terminal says it can set
    // it: one that does not answer (tmux) would only give the guess's keys.
    const KeySourceChoice unanswered = chooseKeySource(InputChoice::Win32, Nothing);
    EXPECT_FALSE(unanswered.ok);
    EXPECT_STREQ(unanswered.refusal, "the terminal did not answer the win32-input-mode query");
}

TEST(KeySource, NamesAreTheWordsOfInput) {
    for (KeySourceKind kind : {KeySourceKind::Kitty, KeySourceKind::Win32, KeySourceKind::X11, KeySourceKind::Console,
                               KeySourceKind::Guess}) {
        InputChoice choice = InputChoice::Auto;
        // Each name must parse to a choice that selects the same kind again.
        ASSERT_TRUE(parseInputChoice(keySourceName(kind), choice));
        EXPECT_EQ(chooseKeySource(choice, {true, Win32Answer::Yes, true, true, nullptr, nullptr}).kind, kind);
        // rfind at position 0 is a prefix test: the line must begin with the name.
        EXPECT_EQ(std::string(keySourceLine(kind)).rfind(keySourceName(kind), 0), 0u);
    }
    InputChoice choice = InputChoice::Guess;
    EXPECT_TRUE(parseInputChoice("auto", choice));
    EXPECT_EQ(choice, InputChoice::Auto);
    // "X11" and the empty string both fail to parse.
    EXPECT_FALSE(parseInputChoice("X11", choice));
    EXPECT_FALSE(parseInputChoice("", choice));
}

}  // namespace
