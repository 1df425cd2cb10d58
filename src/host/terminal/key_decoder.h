// The key decoder: turns the bytes a terminal sends for keys into key events.
// Called by the terminal's keys (terminal_keys.h) with whatever one read
// returned; a sequence split across reads is kept until its rest arrives.
//
// - Legacy forms: plain bytes, CSI and SS3 arrows, F3/F4 as SS3 R/S, CSI 13~/14~,
//   CSI 1;m R/S and the Linux console's CSI [C/[D; letters in either case are one key.
// - Kitty keyboard protocol: CSI code;mods:event u (and its arrow and F-key forms)
//   with press, repeat and release; modifier and lock keys are ignored.
// - win32-input-mode: CSI Vk;Sc;Uc;Kd;Cs;Rc _ is one console key event (an
//   omitted field takes its default 0,0,0,0,0,1); Kd 1 is a press, 0 a release,
//   and the virtual-key code is the key (the Unicode character when Vk is 0).
//   Modifier and lock keys are ignored. The terminal's answer to the mode
//   query (CSI ?9001;Ps$y) and the arrival of any record are kept in the
//   decoder (win32Answered, win32State, win32Records) rather than sent as
//   events: the keys look at them once, when they pick the key source.
// - A lone Escape can only be told from the start of a sequence by a pause:
//   expireKeys turns it into the Escape key once EscapeTimeoutNs has passed.
// - Bytes that make no sense are skipped; the decoder never stalls on them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/keys.h"

enum class KeyAction : uint8_t { Press, Repeat, Release };

// What a decoded sequence was: a key, or the terminal's answer to a query.
enum class DecodedKind : uint8_t { Key, KittyFlags, DeviceAttributes, FocusIn, FocusOut };

struct DecodedEvent {
    DecodedKind kind;
    KeyAction action;
    uint16_t key;  // virtual key (Vk:: and the VkX codes below); 0 for answers
    bool plain;    // came as a plain byte, which never reports its release
    bool record;   // came as a win32-input-mode record, whose release comes too
};

// Virtual keys the game does not poll but a player may type.
namespace VkX {
constexpr uint16_t Back = 0x08;
constexpr uint16_t Tab = 0x09;
constexpr uint16_t Space = 0x20;
constexpr uint16_t PageUp = 0x21;
constexpr uint16_t PageDown = 0x22;
constexpr uint16_t End = Vk::End;
constexpr uint16_t Home = Vk::Home;
constexpr uint16_t Insert = 0x2D;
constexpr uint16_t Delete = 0x2E;
constexpr uint16_t F1 = 0x70;
constexpr uint16_t Other = 0xFF;  // any key without a code of its own
}  // namespace VkX

constexpr int64_t EscapeTimeoutNs = 50'000'000;
// Longer ones are garbage. Terminals' longest answers (device attributes
// listing every feature) are under 100 bytes; win32 records under 40.
constexpr size_t MaxSequenceLength = 128;

struct KeyDecoder {
    uint8_t pending[MaxSequenceLength];
    uint8_t length;
    int64_t pendingSince;  // when the first pending byte came
    bool discarding;  // skipping the rest of an overlong sequence
    // win32-input-mode as the terminal has shown it.
    bool win32Answered;  // it answered the mode query ...
    uint8_t win32State;  // ... with this state: 0 unknown, 1 set, 2 reset, 3 always set, 4 always reset
    bool win32Records;   // a key record has arrived
};

// Decodes `count` bytes read at time `now` (ns); writes up to `max` events to
// `out` (the rest are dropped) and returns how many it wrote.
int decodeKeys(KeyDecoder& decoder, const uint8_t* bytes, size_t count, int64_t now, DecodedEvent* out, int max);
// Resolves bytes left pending for EscapeTimeoutNs: a lone Escape is the Escape
// key, anything else unfinished is dropped. Returns the events written.
int expireKeys(KeyDecoder& decoder, int64_t now, DecodedEvent* out, int max);
// When pending bytes expire (ns), or -1 when nothing is pending.
int64_t keyDecoderDeadline(const KeyDecoder& decoder);
// Whether the terminal has win32-input-mode: a record came, or it answered
// the query with a state that can be set.
bool hasWin32InputMode(const KeyDecoder& decoder);
