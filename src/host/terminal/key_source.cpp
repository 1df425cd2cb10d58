#include "host/terminal/key_source.h"

#include "game/player.h"

const char* keySourceName(KeySourceKind kind) {
    switch (kind) {
        case KeySourceKind::Kitty: return "kitty";
        case KeySourceKind::Win32: return "win32";
        case KeySourceKind::X11: return "x11";
        case KeySourceKind::Console: return "console";
        case KeySourceKind::Guess: return "guess";
    }
    return "guess";
}

bool keySourceIsExact(KeySourceKind kind) { return kind != KeySourceKind::Guess; }

uint8_t buttonOfKey(uint16_t virtualKey) {
    switch (virtualKey) {
        case Vk::Return: return BtnEnter;
        case Vk::D: return BtnD;
        case Vk::S: return BtnS;
        case Vk::A: return BtnA;
        case Vk::Left: return BtnLeft;
        case Vk::Right: return BtnRight;
        case Vk::Down: return BtnDown;
        case Vk::Up: return BtnUp;
        default: return 0;
    }
}

void addSampleEvent(KeySample& sample, uint16_t virtualKey, bool down) {
    if (sample.eventCount < 0 || sample.eventCount >= MaxSampleEvents) return;
    sample.events[sample.eventCount++] = KeyEvent{virtualKey, static_cast<uint8_t>(down ? 1 : 0)};
}
