#include "host/headless/headless_platform.h"

namespace {


}  // namespace

FrameInput HeadlessPlatform::peekInput() const {
    ReplayCursor ahead = cursor_;
    return ahead.next();
}

bool HeadlessPlatform::open() {
    cursor_ = ReplayCursor(*replay_);
    clock_ = FrameStepClock{};
    presented_ = 0;
    report_.shown = false;
    open_ = true;
    return true;
}

// Step mode never blocks here: the next frame of the replay is always there.
FrameSample HeadlessPlatform::sample(bool) {
    if (!open_) return FrameSample{};
    return FrameSample{cursor_.next(), false};
}

// Every reading moves on by a whole frame: a frame wait ends at its first look.
int64_t HeadlessPlatform::now() { return clock_.now(); }

void HeadlessPlatform::sleepUntil(int64_t ns) { clock_.sleepUntil(ns); }

AfterReport HeadlessPlatform::report(const char16_t* text, const char16_t*) {
    report_.keep(text);
    return AfterReport::Leave;
}
