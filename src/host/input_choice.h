// What --input asks for: where the terminal reads held keys from. The one
// list of its words: the options accept them, the usage text explains them,
// and the terminal's key sources (terminal/key_source.h) are named by them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

enum class InputChoice : uint8_t { Auto, Kitty, Win32, X11, Console, Guess };

struct InputWord {
    const char* word;
    InputChoice choice;
    const char* meaning;  // in the usage text; auto's lists the others
};
// In the order auto tries the sources, auto first.
inline constexpr InputWord InputWords[] = {
    {"auto", InputChoice::Auto, "the default: the first available of"},
    {"kitty", InputChoice::Kitty, "kitty keyboard protocol"},
    {"win32", InputChoice::Win32, "win32-input-mode"},
    {"x11", InputChoice::X11, "the X keyboard, while the terminal's window has the focus"},
    {"console", InputChoice::Console, "Linux virtual console"},
    {"guess", InputChoice::Guess, "from the auto-repeat; not exact"},
};

// "auto", "kitty", ...; false for any other word.
bool parseInputChoice(std::string_view word, InputChoice& choice);
const char* inputChoiceWord(InputChoice choice);
// "auto, kitty, win32, x11, console or guess"
std::string inputChoiceList();
// The usage text's sentence: "where held keys come from: auto (the default:
// ...), kitty (kitty keyboard protocol), ...; one not available is refused".
std::string inputChoiceHelp();
