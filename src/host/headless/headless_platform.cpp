#include "host/headless/headless_platform.h"

namespace {

constexpr int64_t FrameNs = 1'000'000'000 / 60 + 1;

}  // namespace

FrameInput HeadlessPlatform::peekInput() const {
    ReplayCursor ahead = cursor_;
    return ahead.next();
}

bool HeadlessPlatform::open() {
    cursor_ = ReplayCursor(*replay_);
    clock_ = 0;
    presented_ = 0;
    hasReport_ = false;
    open_ = true;
    return true;
}

// Step mode never blocks here: the next frame of the replay is always there.
FrameSample HeadlessPlatform::sample(bool) {
    if (!open_) return FrameSample{};
    return FrameSample{cursor_.next(), false};
}

// Every reading moves on by a whole frame: a frame wait ends at its first look.
int64_t HeadlessPlatform::now() {
    clock_ += FrameNs;
    return clock_;
}

void HeadlessPlatform::sleepUntil(int64_t ns) {
    if (ns > clock_) clock_ = ns;
}

AfterReport HeadlessPlatform::report(const char16_t* text, const char16_t*) {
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
