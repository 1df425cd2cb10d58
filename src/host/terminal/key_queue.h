// The terminal's queue of key events between two frames, and frame stepping
// on it. Filled by the terminal's keys (terminal_keys.h) as they decode what the terminal (or
// the console keyboard) sends; emptied by its sample, once a frame.
//
// Design decisions:
// - A frame played at speed takes every queued event: the command keys among
//   them (at most MaxFrameEvents) go to the frame, the rest only move `down`.
// - While stepping, each event runs one frame, and the frame's keys are those
//   down before the event, as the Windows console polls its keys before it
//   waits: a tap is a press (one frame, the key not yet seen) and a release
//   (one more frame, the key held).
// - A source without releases (the guess, and x11, whose events are the
//   terminal's) queues a made-up release right after each press: a tap steps
//   exactly as on the console, and the key is up again for the next event's
//   frame, never carried into the next tap.
// - `down` follows the events taken, in both modes, so stepping starts from
//   the keys an exact source holds down; a source without releases starts
//   with none.
// - A full queue drops its oldest event; its key still goes down or up.
#pragma once
#include <cstdint>

#include "host/bindings.h"
#include "host/platform.h"
#include "host/terminal/key_source.h"

struct KeyQueue {
    static constexpr int Size = 64;
    KeyEvent events[Size];
    int count;
    bool down[KeyCodeCount];  // as the events taken so far left the keys
};

// Queues one event; `releases`: its source reports the key's release.
void queueKey(KeyQueue& queue, uint16_t virtualKey, bool keyDown, bool releases);
bool queuedPress(const KeyQueue& queue, uint16_t virtualKey);
// Takes the host's keys (HostKey, platform.h) out of the queue: the presses
// and releases of P, F1 and / that no button is bound to; a press of any
// other key sets HostOtherKey and stays queued.
uint8_t takeHostKeys(KeyQueue& queue, const KeyBindings& bindings);
// Forgets the queued events (keys typed when no frame was looking).
void dropQueuedKeys(KeyQueue& queue);
// A frame at speed: the command keys into `input`, every event taken.
void takeFrameKeys(KeyQueue& queue, FrameInput& input);
// A stepping frame: the oldest event, and `input.keys` the buttons down
// before it. False (and nothing taken) when the queue is empty.
bool takeSteppingKey(KeyQueue& queue, const KeyBindings& bindings, FrameInput& input);
