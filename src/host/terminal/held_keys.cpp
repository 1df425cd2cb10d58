#include "host/terminal/held_keys.h"

void noteKeyEvent(HeldKeys& keys, const DecodedEvent& event, int64_t now) {
    if (event.kind != DecodedKind::Key || event.key >= TrackedKeys) return;
    const uint16_t k = event.key;
    keys.down[k] = event.action != KeyAction::Release;
    keys.windowed[k] = !keys.exact || event.plain;
    keys.lastEvent[k] = now;
}

bool isKeyHeld(const HeldKeys& keys, uint16_t virtualKey, int64_t now) {
    if (virtualKey >= TrackedKeys || !keys.down[virtualKey]) return false;
    return !keys.windowed[virtualKey] || now - keys.lastEvent[virtualKey] <= HoldWindowNs;
}

void releaseAllKeys(HeldKeys& keys) {
    for (bool& down : keys.down) down = false;
}
