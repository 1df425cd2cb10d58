/*
 * Tracks which of 256 virtual keys are down from decoded terminal key events. noteKeyEvent records
 * each event and hands a further press or repeat of a still-held windowed key to continueHold,
 * which tells an auto-repeat from a new tap and learns the repeat delay from the gaps. isKeyHeld
 * answers from this state at a given time. endHeldSample must follow each sample, as a short exact
 * tap stays held only until then.
 */
#include "host/terminal/held_keys.h"

namespace {

int64_t repeatDelay(const HeldKeys& keys) { return keys.repeatDelayNs > 0 ? keys.repeatDelayNs : DefaultRepeatDelayNs; }

void learnDelay(HeldKeys& keys, int64_t gap) {
    // Gaps outside 150 ms to 1 s are not believed, and a delay given by setRepeatDelay is never
    // replaced.
    if (!keys.delayFromSystem && gap >= MinRepeatDelayNs && gap <= MaxRepeatDelayNs) keys.repeatDelayNs = gap;
}

// A windowed key's event while it is held: a repeat, or a new tap.
void continueHold(HeldKeys& keys, uint16_t k, int64_t now) {
    const int64_t gap = now - keys.lastEvent[k];
    keys.lastEvent[k] = now;
    if (keys.repeating[k]) return;
    if (gap <= RepeatGapNs) {
        // A repeat stream: when it follows a "tap", that tap was the first
        // repeat of a keyboard faster than the delay believed so far.
        keys.repeating[k] = true;
        if (keys.tapGap[k] > 0) learnDelay(keys, keys.tapGap[k]);
    } else if (gap >= repeatDelay(keys) - RepeatSlackNs) {
        keys.repeating[k] = true;
        learnDelay(keys, gap);
    } else {
        keys.upUntil[k] = now + RetapGapNs;
        keys.tapGap[k] = gap;
    }
}

}  // namespace

void noteKeyEvent(HeldKeys& keys, const DecodedEvent& event, int64_t now) {
    if (event.kind != DecodedKind::Key || event.key >= TrackedKeys) return;
    const uint16_t k = event.key;
    const bool windowed = !(keys.exact || event.record) || event.plain;
    if (windowed && event.action != KeyAction::Release && keys.windowed[k] && isKeyHeld(keys, k, now)) {
        continueHold(keys, k, now);
        return;
    }
    const bool down = event.action != KeyAction::Release;
    // An exact key released before any sample saw it stays held for one sample.
    if (!down && keys.down[k] && !keys.windowed[k] && !keys.seen[k]) keys.tapped[k] = true;
    if (down && !keys.down[k]) keys.seen[k] = false;
    keys.down[k] = down;
    keys.windowed[k] = windowed;
    keys.lastEvent[k] = now;
    keys.repeating[k] = false;
    keys.upUntil[k] = 0;
    keys.tapGap[k] = 0;
}

bool isKeyHeld(const HeldKeys& keys, uint16_t virtualKey, int64_t now) {
    if (virtualKey >= TrackedKeys) return false;
    if (!keys.down[virtualKey]) return keys.tapped[virtualKey];
    if (!keys.windowed[virtualKey]) return true;
    if (now < keys.upUntil[virtualKey]) return false;
    const int64_t window = keys.repeating[virtualKey] ? HoldWindowNs : firstHoldWindowNs(keys);
    return now - keys.lastEvent[virtualKey] <= window;
}

void endHeldSample(HeldKeys& keys) {
    for (int k = 0; k < TrackedKeys; ++k) {
        keys.seen[k] = true;
        keys.tapped[k] = false;
    }
}

void releaseAllKeys(HeldKeys& keys) {
    for (bool& down : keys.down) down = false;
    for (bool& tapped : keys.tapped) tapped = false;
}

void releaseWindowedKeys(HeldKeys& keys) {
    for (int k = 0; k < TrackedKeys; ++k)
        if (keys.windowed[k]) keys.down[k] = false;
}

void setRepeatDelay(HeldKeys& keys, int delayMs) {
    if (delayMs < 100 || delayMs > 2000) return;
    keys.repeatDelayNs = int64_t{delayMs} * 1'000'000;
    keys.delayFromSystem = true;
}

int64_t firstHoldWindowNs(const HeldKeys& keys) { return repeatDelay(keys) + RepeatSlackNs; }
