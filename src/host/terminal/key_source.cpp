/*
 * Picks the key source from the --input choice and what was found, and names and classifies each
 * source. An explicit choice yields that source or a refusal with its reason. Auto walks the
 * sources from most exact down and falls back to the guess. The other functions are lookups on
 * KeySourceKind; the name relies on each kind sitting one above its InputChoice.
 */
#include "host/terminal/key_source.h"

namespace {

// A taken source carries no refusal, and tryWin32 starts false; only the Auto path below sets it.
KeySourceChoice take(KeySourceKind kind) { return {true, kind, false, nullptr}; }
KeySourceChoice refuse(const char* why) { return {false, KeySourceKind::Guess, false, why}; }

}  // namespace

KeySourceChoice chooseKeySource(InputChoice choice, const KeySourceFacts& facts) {
    switch (choice) {
    case InputChoice::Kitty:
        return facts.kitty ? take(KeySourceKind::Kitty)
                           : refuse("the terminal did not answer the kitty keyboard protocol's query");
    case InputChoice::Win32:
        // Only a terminal that says the mode can be set has it: one that does not
        // answer (tmux) would give the guess's keys under an exact name.
        if (facts.win32 == Win32Answer::Yes) return take(KeySourceKind::Win32);
        return refuse(facts.win32 == Win32Answer::No ? "the terminal says it does not know win32-input-mode"
                                                     : "the terminal did not answer the win32-input-mode query");
    case InputChoice::X11:
        if (facts.x11) return take(KeySourceKind::X11);
        return refuse(facts.x11Why != nullptr ? facts.x11Why : "the X keyboard is not available");
    case InputChoice::Console:
        if (facts.console) return take(KeySourceKind::Console);
        return refuse(facts.consoleWhy != nullptr ? facts.consoleWhy : "standard input is not a virtual console");
    case InputChoice::Guess: return take(KeySourceKind::Guess);
    case InputChoice::Auto: break;
    }
    // Auto order is kitty, then a terminal that answered yes to win32, then x11, then the console,
    // then the guess. For example, kitty false, win32 None, x11 false and console true gives
    // Console.
    if (facts.kitty) return take(KeySourceKind::Kitty);
    if (facts.win32 == Win32Answer::Yes) return take(KeySourceKind::Win32);
    KeySourceChoice chosen = take(facts.x11 ? KeySourceKind::X11 : facts.console ? KeySourceKind::Console : KeySourceKind::Guess);
    // The virtual console has no win32-input-mode and its bytes are key codes.
    chosen.tryWin32 = facts.win32 == Win32Answer::None && !facts.console;
    // tryWin32 is set only when the query got no answer (None), so a terminal that said No is not
    // asked again; it can be set with x11 or the guess chosen.
    return chosen;
}

namespace {

// Each source is named by the --input word that asks for it.
InputChoice choiceOf(KeySourceKind kind) { return static_cast<InputChoice>(static_cast<int>(kind) + 1); }
// Only the first and last kinds are checked; choiceOf assumes every kind between them keeps the
// same offset of one.
static_assert(static_cast<int>(InputChoice::Kitty) == static_cast<int>(KeySourceKind::Kitty) + 1 &&
              static_cast<int>(InputChoice::Guess) == static_cast<int>(KeySourceKind::Guess) + 1);

}  // namespace

const char* keySourceName(KeySourceKind kind) { return inputChoiceWord(choiceOf(kind)); }

const char* keySourceMeaning(KeySourceKind kind) {
    switch (kind) {
    case KeySourceKind::Kitty: return "kitty keyboard protocol: exact held keys";
    case KeySourceKind::Win32: return "win32-input-mode: exact held keys";
    case KeySourceKind::X11: return "the X keyboard while this window has the focus: exact held keys";
    case KeySourceKind::Console: return "the console keyboard: exact held keys";
    case KeySourceKind::Guess: break;
    }
    return "held keys guessed from the auto-repeat";
}

std::string keySourceLine(KeySourceKind kind) {
    return std::string(keySourceName(kind)) + " (" + keySourceMeaning(kind) + ")";
}

// Only the guess is inexact; x11 counts as exact although keySourceReleases is false for it.
bool keySourceIsExact(KeySourceKind kind) { return kind != KeySourceKind::Guess; }

bool keySourceReleases(KeySourceKind kind) {
    return kind == KeySourceKind::Kitty || kind == KeySourceKind::Win32 || kind == KeySourceKind::Console;
}
