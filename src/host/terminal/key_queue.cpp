/*
 * Queues terminal key events and keeps down, each key's state after the events already taken.
 * takeHostKeys first pulls out the pause and help keys; then takeFrameKeys takes every event for a
 * frame, or takeSteppingKey takes one per call. take and overflow apply events to down in queue
 * order.
 */
#include "host/terminal/key_queue.h"

namespace {

void apply(KeyQueue& queue, const KeyEvent& event) {
    if (event.virtualKey < KeyCodeCount) queue.down[event.virtualKey] = event.keyDown != 0;
}

void push(KeyQueue& queue, uint16_t virtualKey, bool keyDown) {
    // When the queue is full, the oldest event is applied to down before it is dropped, so the key
    // state still reflects it.
    if (queue.count >= KeyQueue::Size) {
        apply(queue, queue.events[0]);
        for (int i = 1; i < queue.count; ++i) queue.events[i - 1] = queue.events[i];
        --queue.count;
    }
    queue.events[queue.count++] = KeyEvent{virtualKey, keyDown ? uint8_t{1} : uint8_t{0}};
}

// Takes the first `n` events.
void take(KeyQueue& queue, int n) {
    for (int i = 0; i < n; ++i) apply(queue, queue.events[i]);
    for (int i = n; i < queue.count; ++i) queue.events[i - n] = queue.events[i];
    queue.count -= n;
}

}  // namespace

void queueKey(KeyQueue& queue, uint16_t virtualKey, bool keyDown, bool releases) {
    push(queue, virtualKey, keyDown);
    // A source without releases gets a release queued right after each press, so down goes back up
    // once the pair is taken.
    if (keyDown && !releases) push(queue, virtualKey, false);
}

bool queuedPress(const KeyQueue& queue, uint16_t virtualKey) {
    for (int i = 0; i < queue.count; ++i)
        if (queue.events[i].virtualKey == virtualKey && queue.events[i].keyDown) return true;
    return false;
}

uint8_t takeHostKeys(KeyQueue& queue, const KeyBindings& bindings) {
    uint8_t found = 0;
    int kept = 0;
    for (int i = 0; i < queue.count; ++i) {
        const KeyEvent event = queue.events[i];
        const uint16_t key = event.virtualKey;
        // P, F1 and / act as pause and help only when no button is bound to them; their events
        // leave the queue without touching down.
        const bool free = buttonsOfKey(bindings, key) == 0;
        uint8_t bit = 0;
        if (free && key == Vk::P) bit = HostPauseKey;
        else if (free && (key == Vk::F1 || key == Vk::Slash)) bit = HostHelpKey;
        if (bit != 0) {
            if (event.keyDown) found |= bit;
            continue;
        }
        if (event.keyDown) found |= HostOtherKey;
        queue.events[kept++] = event;
    }
    queue.count = kept;
    return found;
}

void dropQueuedKeys(KeyQueue& queue) { take(queue, queue.count); }

void takeFrameKeys(KeyQueue& queue, FrameInput& input) {
    for (int i = 0; i < queue.count; ++i) {
        const uint16_t key = queue.events[i].virtualKey;
        if (isCommandKey(key) && input.eventCount < MaxFrameEvents) input.events[input.eventCount++] = key;
    }
    take(queue, queue.count);
}

bool takeSteppingKey(KeyQueue& queue, const KeyBindings& bindings, FrameInput& input) {
    if (queue.count == 0) return false;
    // input.keys is read from down before this first event is applied.
    input.keys = buttonsDown(bindings, [&](uint16_t key) { return key < KeyCodeCount && queue.down[key]; });
    const uint16_t key = queue.events[0].virtualKey;
    if (isCommandKey(key) && input.eventCount < MaxFrameEvents) input.events[input.eventCount++] = key;
    take(queue, 1);
    return true;
}
