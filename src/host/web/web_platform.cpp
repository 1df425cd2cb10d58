#include "host/web/web_platform.h"

#include <cstring>

namespace {

// One frame and a nanosecond more, so a frame wait ends at its first look.

}  // namespace

void WebPlatform::releaseAllKeys() { std::memset(held_, 0, sizeof held_); }

void WebPlatform::queueKeyEvent(uint16_t virtualKey) {
    if (!isCommandKey(virtualKey) || events_.eventCount >= MaxFrameEvents) return;
    events_.events[events_.eventCount++] = virtualKey;
}

bool WebPlatform::open() {
    clock_ = FrameStepClock{};
    events_ = FrameInput{};
    report_.shown = false;
    std::memset(presented_, 0, sizeof presented_);
    return true;
}

FrameSample WebPlatform::sample(bool) {
    FrameSample sample{events_, false};
    sample.input.keys = buttonsDown(*bindings_, [&](uint16_t key) { return key < WebKeyCount && held_[key] != 0; });
    events_ = FrameInput{};
    return sample;
}

void WebPlatform::present(const CellBuffer& cells) { std::memcpy(presented_, cells, sizeof presented_); }

int64_t WebPlatform::now() { return clock_.now(); }

void WebPlatform::sleepUntil(int64_t ns) { clock_.sleepUntil(ns); }

AfterReport WebPlatform::report(const char16_t* text, const char16_t*) {
    report_.keep(text);
    return AfterReport::Leave;
}
