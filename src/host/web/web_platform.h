// The browser backend of the platform layer. The page's script owns the
// keyboard, the clock and the canvas; this platform only holds what the script
// handed over for the coming tick and what the tick left to show. Called by
// the session (host/session.h) through the web session (web_session.h), one
// tick per call from the page, never blocking.
//
// - Keys: the script keeps a byte per virtual key (the Vk codes of keys.h), set
//   on keydown and cleared on keyup or a focus loss; sample() turns the bound
//   keys that are down into buttons, as the Windows console polls its keys.
//   Touch buttons and gamepads hand over button bits of their own, added to
//   the keys' (the page holds a short tap for one frame).
// - Every key's down and up arrives as a key event. Escape, F3 and F4 go into
//   the frame's input (at most MaxFrameEvents per frame; the rest of a frame's
//   events are dropped with it, as the console flushes its queue); any event
//   ends the wait of frame stepping. The page cannot block, so a waiting sample
//   with no event yet answers `noFrame`: the tick runs no frame.
// - While a replay is watched, the viewer's keys (Space, '.', '+', '-',
//   Escape) come through their own queue (ViewerHost), never as game input.
// - P (the page's pause, pause()) reaches the session as a host key, never
//   as game input.
// - The clock moves on by a whole frame at every reading, so nothing waits:
//   the page paces the ticks from performance.now().
// - present() keeps a copy of the picture and the summary; the page draws
//   them after the tick.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/bindings.h"
#include "host/frame_loop.h"
#include "host/platform.h"
#include "host/replay_viewer.h"
#include "host/report.h"

constexpr int WebKeyCount = KeyCodeCount;
constexpr int WebViewerKeysKept = 16;

class WebPlatform final : public Platform, public ViewerHost {
public:
    explicit WebPlatform(const KeyBindings& bindings) : bindings_(&bindings) {}

    // The held state of every key, written by the page (0 up, else down).
    uint8_t* heldKeys() { return held_; }
    void releaseAllKeys();
    // The buttons the page's touch buttons and gamepads hold (button bits,
    // bindings do not apply); a change ends the wait of frame stepping as a key does.
    void setPadButtons(ButtonBits buttons);
    // A key's down or up for the coming frame.
    void queueKeyEvent(uint16_t virtualKey);
    // A key of the replay viewer for the coming tick; others are ignored.
    void queueViewerKey(uint16_t virtualKey);
    // P: the session pauses or resumes the game at the coming tick.
    void queuePause() { hostKeys_ |= HostPauseKey; }

    // The start tick of the games that follow.
    void setSeed(uint32_t seed) { seed_ = seed; }
    const CellBuffer& presented() const { return presented_; }
    const GameSummary& summary() const { return summary_; }
    bool hasReport() const { return report_.shown; }
    const char16_t* reportText() const { return report_.text; }
    size_t reportLength() const { return report_.length; }
    // A new game has no report yet.
    void forgetReport() { report_.shown = false; }
    // Drops the key events not yet taken: a new game starts with none waiting.
    void dropKeyEvents() {
        events_ = FrameInput{};
        keyEventWaiting_ = false;
    }

    bool open() override;
    void close() override {}
    FrameSample sample(bool waitForEvent) override;
    void present(const CellBuffer& cells, const GameSummary& summary) override;
    int64_t now() override { return clock_.now(); }
    void sleepUntil(int64_t ns) override { clock_.sleepUntil(ns); }
    uint32_t tickCount() override { return seed_; }
    // Keeps the text for the page, which shows its own box (R there plays again).
    bool report(const char16_t* text, const char16_t* caption) override;

    int takeViewerKeys(uint16_t* keys, int max) override;

private:
    const KeyBindings* bindings_;
    uint8_t held_[WebKeyCount] = {};
    ButtonBits padButtons_ = 0;
    FrameInput events_{};
    bool keyEventWaiting_ = false;  // a key went down or up since the last sample
    uint8_t hostKeys_ = 0;
    uint16_t viewerKeys_[WebViewerKeysKept] = {};
    int viewerKeyCount_ = 0;
    uint32_t seed_ = 0;
    FrameStepClock clock_;
    CellBuffer presented_{};
    GameSummary summary_{};
    KeptReport report_{};
};
