#include "host/web/web_platform.h"

#include <cstring>

namespace {

// One frame and a nanosecond more, so a frame wait ends at its first look.
constexpr int64_t FrameNs = 1'000'000'000 / 60 + 1;

}  // namespace

void WebPlatform::releaseAllKeys() { std::memset(held_, 0, sizeof held_); }

void WebPlatform::queueKeyEvent(uint16_t virtualKey) {
    if (!isCommandKey(virtualKey) || events_.eventCount >= MaxFrameEvents) return;
    events_.events[events_.eventCount++] = virtualKey;
}

bool WebPlatform::open() {
    clock_ = 0;
    events_ = FrameInput{};
    hasReport_ = false;
    reportLength_ = 0;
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

int64_t WebPlatform::now() {
    clock_ += FrameNs;
    return clock_;
}

void WebPlatform::sleepUntil(int64_t ns) {
    if (ns > clock_) clock_ = ns;
}

AfterReport WebPlatform::report(const char16_t* text, const char16_t*) {
    size_t length = 0;
    while (length + 1 < ReportBufferSize && text[length] != 0) {
        report_[length] = text[length];
        ++length;
    }
    report_[length] = 0;
    reportLength_ = length;
    hasReport_ = true;
    return AfterReport::Leave;
}
