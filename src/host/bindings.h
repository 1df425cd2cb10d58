// Key bindings: which keys press which of the game's buttons. Loaded once by
// the program entry, before the terminal or console is touched (a bad file is
// refused with "kova: FILE:LINE: what is wrong"); consulted by every input
// source, which turns the keys it sees down into button bits through the table.
//
// - The file is kova.conf: lines "BUTTON = KEY[, KEY...]", "#" starts a comment.
//   BUTTON is a replay token (left right up down a s d enter), so recordings
//   store buttons, never keys, and play the same under any bindings.
// - A line gives all the keys of its button; buttons without a line keep their
//   default keys (the arrows, A, S, D, Enter). Names match in any case.
// - A key presses at most one button and a button keeps at least one key;
//   Escape, F3 and F4 are commands and cannot be bound.
// - Keys are the console's virtual-key numbers (the Vk codes of the platform
//   layer, which the key decoder and the Windows console report), so the
//   result is a plain array indexed by the key: one load per key and frame,
//   nothing to search, nothing allocated.
// - A missing file at the default place means the defaults; a file named with
//   --config must exist.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/state/player.h"
#include "host/user_paths.h"

constexpr int KeyCodeCount = 256;
constexpr int MaxKeysPerButton = 8;
constexpr int MaxBoundKeys = 8 * MaxKeysPerButton;

struct KeyBinding {
    uint16_t key;
    ButtonBits button;
};

struct KeyBindings {
    ButtonBits buttons[KeyCodeCount];  // the button bit of each key; 0 when unbound
    // The same bindings as a list, for sources that ask key by key whether it is down.
    KeyBinding bound[MaxBoundKeys];
    int boundCount;
};

// The button bits of `key` (0 for keys outside the table).
inline ButtonBits buttonsOfKey(const KeyBindings& bindings, uint16_t key) {
    return key < KeyCodeCount ? bindings.buttons[key] : 0;
}

// The button bits of the bound keys that `isDown(key)` says are down, asked
// in the order of `bound`.
template <typename IsDown>
ButtonBits buttonsDown(const KeyBindings& bindings, IsDown&& isDown) {
    ButtonBits bits = 0;
    for (int i = 0; i < bindings.boundCount; ++i)
        if (isDown(bindings.bound[i].key)) bits |= bindings.bound[i].button;
    return bits;
}

// Today's keys, listed in the order a console asks about them: A, S, D,
// Enter, Up, Down, Left, Right.
KeyBindings defaultBindings();
// Parses a kova.conf text; `name` is used in messages ("NAME:LINE: what").
// On failure `bindings` is left unchanged.
bool parseBindings(std::string_view text, const std::string& name, KeyBindings& bindings, std::string& error);
// Loads `configOption` (--config FILE) when given, else the default file if it
// exists, else the defaults. False with "FILE:LINE: what" or "FILE: what".
bool loadBindings(const std::string& configOption, KeyBindings& bindings, std::string& error,
                  EnvLookup env = systemEnv);

// The key code of a key name ("Left", "j", "F12", "PageUp"); 0 when unknown.
uint16_t keyCodeOf(std::string_view name);
// The name of a key code as kova.conf writes it; null when it has none.
const char* keyNameOf(uint16_t key);
// The replay token of a single button bit ("left"); null when not one.
const char* buttonNameOf(ButtonBits button);
