/*
 * Holds the page's input between ticks and the tick's output for the page. The queue and set calls
 * fill fields that sample() and takeViewerKeys() drain, while present() and report() keep what the
 * page reads after the tick.
 */
#include "host/web/web_platform.h"

#include <cstring>

#include "host/keys.h"

void WebPlatform::releaseAllKeys() { std::memset(held_, 0, sizeof held_); }

void WebPlatform::setPadButtons(ButtonBits buttons) {
    // Only a change counts as an event, so a pad held steady does not end the frame-stepping wait
    // on every tick.
    if (buttons != padButtons_) keyEventWaiting_ = true;
    padButtons_ = buttons;
}

void WebPlatform::queueKeyEvent(uint16_t virtualKey) {
    keyEventWaiting_ = true;
    // Every key marks an event waiting, even when it is not a command key or the queue is full, so
    // any key ends frame stepping while only command keys reach the input.
    if (!isCommandKey(virtualKey) || events_.eventCount >= MaxFrameEvents) return;
    events_.events[events_.eventCount++] = virtualKey;
}

void WebPlatform::queueViewerKey(uint16_t virtualKey) {
    if (isViewerKey(virtualKey) && viewerKeyCount_ < WebViewerKeysKept) viewerKeys_[viewerKeyCount_++] = virtualKey;
}

bool WebPlatform::open() {
    clock_ = FrameStepClock{};
    events_ = FrameInput{};
    keyEventWaiting_ = false;
    hostKeys_ = 0;
    viewerKeyCount_ = 0;
    report_.shown = false;
    std::memset(presented_, 0, sizeof presented_);
    summary_ = GameSummary{};
    return true;
}

FrameSample WebPlatform::sample(bool waitForEvent) {
    // Host keys are taken and cleared even when no frame runs, so a P pressed during the stepping
    // wait is delivered once.
    const uint8_t hostKeys = hostKeys_;
    hostKeys_ = 0;
    if (waitForEvent && !keyEventWaiting_) return FrameSample{FrameInput{}, false, true, hostKeys};
    FrameSample sample{events_, false, false, hostKeys};
    sample.input.keys = buttonsDown(*bindings_, [&](uint16_t key) { return key < WebKeyCount && held_[key] != 0; }) |
                        padButtons_;
    events_ = FrameInput{};
    keyEventWaiting_ = false;
    return sample;
}

void WebPlatform::present(const CellBuffer& cells, const GameSummary& summary) {
    std::memcpy(presented_, cells, sizeof presented_);
    summary_ = summary;
}

bool WebPlatform::report(const char16_t* text, const char16_t*) {
    report_.keep(text);
    return false;
}

int WebPlatform::takeViewerKeys(uint16_t* keys, int max) {
    const int count = viewerKeyCount_ < max ? viewerKeyCount_ : max;
    std::memcpy(keys, viewerKeys_, sizeof(uint16_t) * static_cast<size_t>(count));
    // Keys beyond `max` wait for the next tick.
    std::memmove(viewerKeys_, viewerKeys_ + count, sizeof(uint16_t) * static_cast<size_t>(viewerKeyCount_ - count));
    viewerKeyCount_ -= count;
    return count;
}
