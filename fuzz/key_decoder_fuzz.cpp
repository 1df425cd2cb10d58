// Fuzzes the key decoder and the held-key tracker, and the console's
// medium-raw decoder with the same reads: any bytes, split into reads at the
// places the input chooses, with time advancing between reads.
//
// Input: byte 0 picks the protocol mode; then blocks of [split byte][data].
// The split byte gives the length of the next read (0..63) and, in its top
// bits, how far the clock moves before it (so lone-Escape timeouts happen).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "host/terminal/console_keys.h"
#include "host/terminal/held_keys.h"
#include "host/terminal/key_decoder.h"

namespace {

constexpr int MaxEvents = 64;

void check(bool ok) {
    if (!ok) std::abort();
}

void take(HeldKeys& held, const DecodedEvent* events, int count, int max, int64_t now) {
    check(count >= 0 && count <= max);
    for (int i = 0; i < count; ++i) {
        const DecodedEvent& event = events[i];
        check(event.kind <= DecodedKind::FocusOut);
        check(event.action <= KeyAction::Release);
        if (event.kind == DecodedKind::Key) {
            check(event.key != 0 && event.key < TrackedKeys);
            noteKeyEvent(held, event, now);
        } else if (event.kind == DecodedKind::FocusOut) {
            releaseAllKeys(held);
        }
    }
}

// The same bytes as medium-raw key codes: every event a real code, at most
// one per byte, the decoder never holding more than a form's first two bytes.
void takeMediumRaw(MediumRawDecoder& decoder, ConsoleKeys& console, const uint8_t* bytes, size_t length, int max) {
    ConsoleKeyEvent events[MaxEvents + 1];
    const int count = decodeMediumRaw(decoder, bytes, length, events, max);
    check(count >= 0 && count <= max && static_cast<size_t>(count) <= length);
    check(decoder.length <= 2);
    for (int i = 0; i < count; ++i) check(events[i].code != 0 && events[i].code < 16384);
    KeyEvent fed[4];
    const int taken = feedConsoleKeys(console, bytes, length, fed, 4);
    check(taken >= 0 && taken <= 4);
    for (int i = 0; i < taken; ++i) check(fed[i].virtualKey != 0 && fed[i].virtualKey < 256);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    KeyDecoder decoder{};
    HeldKeys held{};
    MediumRawDecoder raw{};
    ConsoleKeys console{};
    console.fd = -1;
    held.exact = (data[0] & 1) != 0;
    const int max = 1 + data[0] % MaxEvents;  // a small out buffer too: extra events are dropped, never written
    DecodedEvent events[MaxEvents + 1];
    int64_t now = 1'000'000'000;
    size_t at = 1;
    while (at < size) {
        const uint8_t split = data[at++];
        now += int64_t{split >> 6} * 30'000'000;  // 0, 30, 60 or 90 ms
        size_t length = split & 0x3F;
        if (length > size - at) length = size - at;
        take(held, events, decodeKeys(decoder, data + at, length, now, events, max), max, now);
        takeMediumRaw(raw, console, data + at, length, max);
        check(decoder.length <= MaxSequenceLength);
        int64_t deadline = keyDecoderDeadline(decoder);
        check(deadline == -1 || decoder.length > 0);
        if (deadline >= 0 && deadline <= now) take(held, events, expireKeys(decoder, now, events, max), max, now);
        at += length;
    }
    now += EscapeTimeoutNs;
    take(held, events, expireKeys(decoder, now, events, max), max, now);
    check(keyDecoderDeadline(decoder) == -1);  // nothing stays pending after the timeout
    for (int key = 0; key < TrackedKeys; ++key) (void)isKeyHeld(held, static_cast<uint16_t>(key), now);
    // Windowed keys are all up once the longest hold window has passed without events.
    for (int key = 0; key < TrackedKeys; ++key)
        if (held.windowed[key]) check(!isKeyHeld(held, static_cast<uint16_t>(key), now + firstHoldWindowNs(held) + 1));
    return 0;
}
