// The game's keys, in one table: the eight buttons (held keys, sampled every
// frame into button bits) and the three command keys (key events), each with
// the console's virtual-key number and its name in replay files. Every backend
// and the replay format read this table; nothing else lists the keys.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/state/player.h"

// Virtual-key numbers of the console, the common names of keys across backends.
namespace Vk {
constexpr uint16_t Return = 0x0D;
constexpr uint16_t Escape = 0x1B;
constexpr uint16_t Left = 0x25;
constexpr uint16_t Up = 0x26;
constexpr uint16_t Right = 0x27;
constexpr uint16_t Down = 0x28;
constexpr uint16_t A = 0x41;
constexpr uint16_t D = 0x44;
constexpr uint16_t S = 0x53;
constexpr uint16_t F3 = 0x72;
constexpr uint16_t F4 = 0x73;
// The replay viewer's keys: Space, the keys of + (with =), - , . [ and ] on
// the main keyboard, the keypad's +, - and decimal point, Home and End.
constexpr uint16_t Space = 0x20;
constexpr uint16_t End = 0x23;
constexpr uint16_t Home = 0x24;
constexpr uint16_t Comma = 0xBC;
constexpr uint16_t BracketLeft = 0xDB;
constexpr uint16_t BracketRight = 0xDD;
constexpr uint16_t Plus = 0xBB;
constexpr uint16_t Minus = 0xBD;
constexpr uint16_t Period = 0xBE;
constexpr uint16_t Add = 0x6B;
constexpr uint16_t Subtract = 0x6D;
constexpr uint16_t Decimal = 0x6E;
// The host's own keys in a live game: P pauses, F1 or ? (the key of /) shows the keys.
constexpr uint16_t P = 0x50;
constexpr uint16_t F1 = 0x70;
constexpr uint16_t Slash = 0xBF;
}  // namespace Vk

struct GameKey {
    std::string_view name;  // in replay files
    ButtonBits bit;         // 0 for a command key
    uint16_t virtualKey;
};

constexpr int ButtonKeyCount = 8;
// In the order replay files write them: the buttons, then the command keys.
inline constexpr GameKey GameKeys[] = {
    {"left", BtnLeft, Vk::Left}, {"right", BtnRight, Vk::Right}, {"up", BtnUp, Vk::Up},
    {"down", BtnDown, Vk::Down}, {"a", BtnA, Vk::A},             {"s", BtnS, Vk::S},
    {"d", BtnD, Vk::D},          {"enter", BtnEnter, Vk::Return}, {"esc", 0, Vk::Escape},
    {"f3", 0, Vk::F3},           {"f4", 0, Vk::F4},
};

// Escape, F3 or F4: the key events the frame loop acts on.
constexpr bool isCommandKey(uint16_t virtualKey) {
    return virtualKey == Vk::Escape || virtualKey == Vk::F3 || virtualKey == Vk::F4;
}
