// The browser backend of the platform layer. The page's script owns the
// keyboard, the clock and the canvas; this platform only holds what the script
// handed over for the coming frame and what the frame left to show. Called by
// the web session (web_session.h) through the frame loop's runFrame, one frame
// per call from the page, never blocking.
//
// - Keys: the script keeps a byte per virtual key (the Vk codes of keys.h), set
//   on keydown and cleared on keyup or a focus loss; sample() turns the bound
//   keys that are down into buttons, as the Windows console polls its keys.
// - Escape, F3 and F4 arrive as key events (down and up alike, as on the
//   console), at most MaxFrameEvents per frame; the rest of a frame's events
//   are dropped with it, as the console flushes its queue.
// - The clock moves on by a whole frame at every reading, so the loop's frame
//   wait ends at once: the page paces the frames from performance.now().
// - present() keeps a copy of the picture; the page draws it after the frame.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/bindings.h"
#include "host/frame_loop.h"
#include "host/platform.h"
#include "host/report.h"

constexpr int WebKeyCount = KeyCodeCount;

class WebPlatform final : public Platform {
public:
    explicit WebPlatform(const KeyBindings& bindings) : bindings_(&bindings) {}

    // The held state of every key, written by the page (0 up, else down).
    uint8_t* heldKeys() { return held_; }
    void releaseAllKeys();
    // A command key event (Escape, F3, F4) for the coming frame; others are ignored.
    void queueKeyEvent(uint16_t virtualKey);

    void setSeed(uint32_t seed) { seed_ = seed; }
    const CellBuffer& presented() const { return presented_; }
    bool hasReport() const { return report_.shown; }
    const char16_t* reportText() const { return report_.text; }
    size_t reportLength() const { return report_.length; }

    bool open() override;
    void close() override {}
    FrameSample sample(bool waitForEvent) override;
    void present(const CellBuffer& cells) override;
    int64_t now() override;
    void sleepUntil(int64_t ns) override;
    uint32_t tickCount() override { return seed_; }
    // Keeps the text for the page, which shows its own box (R there plays again).
    AfterReport report(const char16_t* text, const char16_t* caption) override;

private:
    const KeyBindings* bindings_;
    uint8_t held_[WebKeyCount] = {};
    FrameInput events_{};
    uint32_t seed_ = 0;
    FrameStepClock clock_;
    CellBuffer presented_{};
    KeptReport report_{};
};
