#include "host/terminal/key_decoder.h"

#include <cstring>

#include "host/keys.h"

namespace {

constexpr uint8_t Esc = 0x1B;

enum class Status : uint8_t { More, Done, Bad };

// What a sequence told about win32-input-mode.
enum class Win32Note : uint8_t { None, Record, Answer };

// The outcome of looking at the pending bytes: need more, a whole sequence of
// `used` bytes (maybe with an event), or `used` bytes of garbage to skip.
struct Parsed {
    Status status;
    size_t used;
    bool hasEvent;
    DecodedEvent event;
    Win32Note win32;
    uint8_t win32State;  // the answer's state
};

constexpr Parsed more() { return {Status::More, 0, false, {}, Win32Note::None, 0}; }
constexpr Parsed bad(size_t used) { return {Status::Bad, used, false, {}, Win32Note::None, 0}; }
constexpr Parsed nothing(size_t used) { return {Status::Done, used, false, {}, Win32Note::None, 0}; }
constexpr Parsed key(size_t used, uint16_t vk, KeyAction action, bool plain) {
    return {Status::Done, used, true, {DecodedKind::Key, action, vk, plain, false}, Win32Note::None, 0};
}
constexpr Parsed answer(size_t used, DecodedKind kind) {
    return {Status::Done, used, true, {kind, KeyAction::Press, 0, false, false}, Win32Note::None, 0};
}

struct Sink {
    DecodedEvent* out;
    int max;
    int count;
    void put(const DecodedEvent& event) {
        if (count < max) out[count++] = event;
    }
};

// The punctuation keys of a US keyboard, by either of their characters, as
// the console's virtual keys (kova.conf names them, the replay viewer uses
// + - , . [ and ]).
uint16_t punctuationKey(uint8_t b) {
    constexpr struct {
        uint8_t plain, shifted;
        uint16_t key;
    } Keys[] = {{';', ':', 0xBA}, {'=', '+', Vk::Plus}, {',', '<', Vk::Comma}, {'-', '_', Vk::Minus},
                {'.', '>', Vk::Period}, {'/', '?', 0xBF}, {'`', '~', 0xC0}, {'[', '{', Vk::BracketLeft},
                {'\\', '|', 0xDC}, {']', '}', Vk::BracketRight}, {'\'', '"', 0xDE}};
    for (const auto& k : Keys)
        if (b == k.plain || b == k.shifted) return k.key;
    return VkX::Other;
}

// A key sent as one byte.
uint16_t keyForByte(uint8_t b) {
    if (b == '\r' || b == '\n') return Vk::Return;
    if (b == '\t') return VkX::Tab;
    if (b == 0x08 || b == 0x7F) return VkX::Back;
    if (b == ' ') return VkX::Space;
    if (b >= 'a' && b <= 'z') return static_cast<uint16_t>(b - 'a' + 'A');
    if ((b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) return b;
    if (b >= 0x01 && b <= 0x1A) return static_cast<uint16_t>('A' + b - 1);  // Ctrl+letter
    return punctuationKey(b);
}

// A plain byte or a UTF-8 character.
Parsed parsePlain(const uint8_t* p, size_t n) {
    uint8_t lead = p[0];
    if (lead < 0x80) return key(1, keyForByte(lead), KeyAction::Press, true);
    if (lead < 0xC0 || lead >= 0xF8) return bad(1);
    size_t need = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return bad(i);
    if (n < need) return more();
    return key(need, VkX::Other, KeyAction::Press, true);
}

// The numbers of a CSI parameter string: fields split by ';', sub-fields by ':'.
struct CsiParams {
    static constexpr int Fields = 6;  // win32-input-mode records have six
    static constexpr int Subs = 3;
    uint8_t marker;  // '<', '=', '>', '?' or 0
    bool intermediate;
    uint8_t intermediateByte;  // the last one
    int fieldCount;
    uint32_t value[Fields][Subs];
    bool given[Fields][Subs];

    uint32_t get(int field, int sub, uint32_t otherwise) const {
        return field < fieldCount && given[field][sub] ? value[field][sub] : otherwise;
    }
};

CsiParams readParams(const uint8_t* p, size_t n) {
    CsiParams params{};
    size_t i = 0;
    if (n > 0 && p[0] >= 0x3C && p[0] <= 0x3F) params.marker = p[i++];
    int field = 0;
    int sub = 0;
    params.fieldCount = i < n ? 1 : 0;
    for (; i < n; ++i) {
        uint8_t c = p[i];
        if (c >= '0' && c <= '9') {
            if (field < CsiParams::Fields && sub < CsiParams::Subs) {
                uint32_t& v = params.value[field][sub];
                v = v > 100000000 ? v : v * 10 + (c - '0');
                params.given[field][sub] = true;
            }
        } else if (c == ';') {
            ++field;
            sub = 0;
            if (field < CsiParams::Fields) params.fieldCount = field + 1;
        } else if (c == ':') {
            ++sub;
        } else if (c < 0x30) {
            params.intermediate = true;
            params.intermediateByte = c;
        }
    }
    return params;
}

KeyAction actionFor(uint32_t eventType) {
    if (eventType == 2) return KeyAction::Repeat;
    if (eventType == 3) return KeyAction::Release;
    return KeyAction::Press;
}

// Kitty's key numbers: Unicode code points, and private-use ones for the rest.
constexpr uint32_t KittyCapsLock = 57358, KittyNumLock = 57360;
constexpr uint32_t KittyKeypadDecimal = 57409, KittyKeypadSubtract = 57412, KittyKeypadAdd = 57413;
constexpr uint32_t KittyKeypadEnter = 57414, KittyKeypadLeft = 57417, KittyKeypadDown = 57420;
constexpr uint32_t KittyFirstModifier = 57441, KittyLastModifier = 57454;

// 0 for keys that are ignored altogether (modifiers and locks).
uint16_t kittyKey(uint32_t code) {
    if (code == 13) return Vk::Return;
    if (code == 27) return Vk::Escape;
    if (code < 128) return keyForByte(static_cast<uint8_t>(code));
    if (code >= KittyCapsLock && code <= KittyNumLock) return 0;
    if (code >= KittyFirstModifier && code <= KittyLastModifier) return 0;
    if (code == KittyKeypadEnter) return Vk::Return;
    if (code == KittyKeypadAdd) return Vk::Add;
    if (code == KittyKeypadSubtract) return Vk::Subtract;
    if (code == KittyKeypadDecimal) return Vk::Decimal;
    if (code >= KittyKeypadLeft && code <= KittyKeypadDown) {
        constexpr uint16_t Keypad[] = {Vk::Left, Vk::Right, Vk::Up, Vk::Down};
        return Keypad[code - KittyKeypadLeft];
    }
    return VkX::Other;
}

// CSI number ~ keys.
uint16_t tildeKey(uint32_t code) {
    switch (code) {
        case 1: case 7: return VkX::Home;
        case 2: return VkX::Insert;
        case 3: return VkX::Delete;
        case 4: case 8: return VkX::End;
        case 5: return VkX::PageUp;
        case 6: return VkX::PageDown;
        default: break;
    }
    if (code >= 11 && code <= 15) return static_cast<uint16_t>(VkX::F1 + code - 11);
    if (code >= 17 && code <= 21) return static_cast<uint16_t>(VkX::F1 + 5 + code - 17);
    if (code == 23 || code == 24) return static_cast<uint16_t>(VkX::F1 + 10 + code - 23);
    return VkX::Other;
}

// Keys named by the final letter of CSI 1;m X and SS3 X; 0 when none.
uint16_t letterKey(uint8_t final) {
    switch (final) {
        case 'A': return Vk::Up;
        case 'B': return Vk::Down;
        case 'C': return Vk::Right;
        case 'D': return Vk::Left;
        case 'H': return VkX::Home;
        case 'F': return VkX::End;
        case 'P': return VkX::F1;
        case 'Q': return static_cast<uint16_t>(VkX::F1 + 1);
        case 'R': return Vk::F3;
        case 'S': return Vk::F4;
        case 'E': return VkX::Other;  // keypad 5
        default: return 0;
    }
}

// Windows virtual keys that are modifiers or locks: a record of one is ignored.
bool isModifierKey(uint32_t vk) {
    return (vk >= 0x10 && vk <= 0x12) || vk == 0x14 || vk == 0x5B || vk == 0x5C || vk == 0x90 || vk == 0x91 ||
           (vk >= 0xA0 && vk <= 0xA5);
}

constexpr uint32_t Win32Mode = 9001;

// CSI Vk;Sc;Uc;Kd;Cs;Rc _ : the key codes of the decoder are Windows virtual
// keys already. A record without a virtual key (text the terminal made up,
// such as a pasted character) is its character.
Parsed win32Record(size_t used, const CsiParams& params) {
    const uint32_t vk = params.get(0, 0, 0);
    const uint32_t character = params.get(2, 0, 0);
    const KeyAction action = params.get(3, 0, 0) != 0 ? KeyAction::Press : KeyAction::Release;
    uint16_t code = 0;
    if (vk == 0 && character != 0) code = character < 128 ? keyForByte(static_cast<uint8_t>(character)) : VkX::Other;
    else if (vk != 0 && !isModifierKey(vk)) code = vk < VkX::Other ? static_cast<uint16_t>(vk) : VkX::Other;
    Parsed parsed = code == 0 ? nothing(used) : key(used, code, action, false);
    parsed.event.record = code != 0;
    parsed.win32 = Win32Note::Record;
    return parsed;
}

// CSI ? 9001 ; Ps $ y : the answer to the mode query.
Parsed win32Answer(size_t used, const CsiParams& params) {
    Parsed parsed = nothing(used);
    parsed.win32 = Win32Note::Answer;
    const uint32_t state = params.get(1, 0, 0);
    parsed.win32State = static_cast<uint8_t>(state <= 4 ? state : 0);
    return parsed;
}

Parsed interpretCsi(size_t used, const uint8_t* p, size_t n, uint8_t final) {
    CsiParams params = readParams(p, n);
    if (params.marker == '?' && params.intermediateByte == '$' && final == 'y' && params.get(0, 0, 0) == Win32Mode)
        return win32Answer(used, params);
    if (params.intermediate) return nothing(used);
    if (params.marker == 0 && final == '_' && params.fieldCount > 0) return win32Record(used, params);
    if (params.marker == '?' && final == 'u') return answer(used, DecodedKind::KittyFlags);
    if (params.marker == '?' && final == 'c') return answer(used, DecodedKind::DeviceAttributes);
    if (params.marker != 0) return nothing(used);
    KeyAction action = actionFor(params.get(1, 1, 1));
    if (final == 'u') {
        uint16_t vk = kittyKey(params.get(0, 0, 0));
        return vk == 0 ? nothing(used) : key(used, vk, action, false);
    }
    if (final == '~') return key(used, tildeKey(params.get(0, 0, 0)), action, false);
    if (params.fieldCount == 0 && final == 'I') return answer(used, DecodedKind::FocusIn);
    if (params.fieldCount == 0 && final == 'O') return answer(used, DecodedKind::FocusOut);
    if (final == 'Z') return key(used, VkX::Tab, action, false);
    // Letter keys carry 1 as their first number when they have modifiers; any
    // other number is a report this program never asked for.
    uint16_t vk = letterKey(final);
    if (vk == 0 || params.get(0, 0, 1) != 1) return nothing(used);
    return key(used, vk, action, false);
}

// ESC [ ... final, or ESC O ... final (p points at the ESC).
Parsed parseControlSequence(const uint8_t* p, size_t n, bool ss3) {
    if (n == 2) return more();
    if (!ss3 && p[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ A..E
        if (n == 3) return more();
        bool fkey = p[3] >= 'A' && p[3] <= 'E';
        return fkey ? key(4, static_cast<uint16_t>(VkX::F1 + p[3] - 'A'), KeyAction::Press, false) : nothing(4);
    }
    for (size_t i = 2; i < n; ++i) {
        uint8_t c = p[i];
        if (c >= 0x20 && c <= 0x3F) continue;
        if (c < 0x40 || c > 0x7E) return bad(i);
        if (!ss3) return interpretCsi(i + 1, p + 2, i - 2, c);
        if (c == 'M') return key(i + 1, Vk::Return, KeyAction::Press, false);  // keypad Enter
        uint16_t vk = letterKey(c);
        return key(i + 1, vk == 0 ? VkX::Other : vk, KeyAction::Press, false);
    }
    return more();
}

Parsed parse(const uint8_t* p, size_t n) {
    if (p[0] != Esc) return parsePlain(p, n);
    if (n == 1) return more();
    if (p[1] == '[') return parseControlSequence(p, n, false);
    if (p[1] == 'O') return parseControlSequence(p, n, true);
    if (p[1] == Esc) return key(1, Vk::Escape, KeyAction::Press, true);
    // Alt+key: the key itself.
    Parsed rest = parsePlain(p + 1, n - 1);
    if (rest.status == Status::More) return rest;
    if (rest.status == Status::Bad) return bad(1);
    rest.used += 1;
    return rest;
}

void dropPending(KeyDecoder& decoder, size_t used) {
    std::memmove(decoder.pending, decoder.pending + used, decoder.length - used);
    decoder.length = static_cast<uint8_t>(decoder.length - used);
}

// Takes every complete sequence off the front of the pending bytes.
void settle(KeyDecoder& decoder, Sink& sink) {
    while (decoder.length > 0) {
        Parsed parsed = parse(decoder.pending, decoder.length);
        if (parsed.status == Status::More) {
            if (decoder.length == MaxSequenceLength) {
                decoder.length = 0;
                decoder.discarding = true;
            }
            return;
        }
        if (parsed.hasEvent) sink.put(parsed.event);
        if (parsed.win32 == Win32Note::Record) decoder.win32Records = true;
        if (parsed.win32 == Win32Note::Answer) {
            decoder.win32Answered = true;
            decoder.win32State = parsed.win32State;
        }
        dropPending(decoder, parsed.used);
    }
}

}  // namespace

int decodeKeys(KeyDecoder& decoder, const uint8_t* bytes, size_t count, int64_t now, DecodedEvent* out, int max) {
    Sink sink{out, max, 0};
    for (size_t i = 0; i < count; ++i) {
        if (decoder.discarding) {
            // Parameter bytes belong to the garbage; its final byte ends it.
            if (bytes[i] >= 0x20 && bytes[i] <= 0x3F) continue;
            decoder.discarding = false;
            if (bytes[i] >= 0x40 && bytes[i] <= 0x7E) continue;
        }
        if (decoder.length == 0) decoder.pendingSince = now;
        decoder.pending[decoder.length++] = bytes[i];
        settle(decoder, sink);
    }
    return sink.count;
}

int expireKeys(KeyDecoder& decoder, int64_t now, DecodedEvent* out, int max) {
    if (decoder.length == 0 || now - decoder.pendingSince < EscapeTimeoutNs) return 0;
    Sink sink{out, max, 0};
    if (decoder.length == 1 && decoder.pending[0] == Esc)
        sink.put({DecodedKind::Key, KeyAction::Press, Vk::Escape, true, false});
    decoder.length = 0;
    return sink.count;
}

int64_t keyDecoderDeadline(const KeyDecoder& decoder) {
    return decoder.length == 0 ? -1 : decoder.pendingSince + EscapeTimeoutNs;
}

bool hasWin32InputMode(const KeyDecoder& decoder) {
    return decoder.win32Records || (decoder.win32Answered && decoder.win32State >= 1 && decoder.win32State <= 3);
}
