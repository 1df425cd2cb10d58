/*
 * Reads the keyboard each frame. sampleInput clears both players' raw bits, polls eight keys into
 * player 0's bits, then handles console key events. deriveButtons turns raw bits into pressed and
 * held bits by comparing them with the previous frame.
 */
#include "host/input.h"

#include "game/globals.h"

namespace {

struct PolledKey {
    uint16_t virtualKey;
    ButtonBits bit;
};

constexpr PolledKey PolledKeys[8] = {
    {Vk::A, BtnA},   {Vk::S, BtnS},       {Vk::D, BtnD},         {Vk::Return, BtnEnter},
    {Vk::Up, BtnUp}, {Vk::Down, BtnDown}, {Vk::Left, BtnLeft}, {Vk::Right, BtnRight},
};

constexpr int EventBatch = 8;

}  // namespace

void sampleInput(ConsoleHost& host) {
    Platform& platform = *host.platform;
    host.rawButtons[0] = host.rawButtons[1] = 0;
    for (const PolledKey& key : PolledKeys)
        if (platform.keyDown(key.virtualKey)) host.rawButtons[0] |= key.bit;
    if (host.input == 0) return;

    KeyEvent events[EventBatch];
    // In step mode the events are read and consumed; otherwise they are only peeked. Either way
    // they are flushed afterwards.
    int count = stepMode == 1 ? platform.readKeyEvents(host.input, events, EventBatch)
                              : platform.peekKeyEvents(host.input, events, EventBatch);
    // Key-up events count as much as key-down ones.
    for (int i = 0; i < count; ++i) {
        switch (events[i].virtualKey) {
            case Vk::Escape: running = 0; break;
            case Vk::F3: stepMode = 1; break;
            case Vk::F4: stepMode = 0; break;
            default: break;
        }
    }
    platform.flushKeyEvents(host.input);
}

void deriveButtons(const ConsoleHost& host) {
    for (int p = 0; p < 2; ++p) {
        // Pressed keeps only the new bits: raw 0b0101 with held 0b0100 gives 0b0001.
        pressedButtons[p] = static_cast<ButtonBits>(host.rawButtons[p] & ~heldButtons[p]);
        heldButtons[p] = host.rawButtons[p];
    }
}
