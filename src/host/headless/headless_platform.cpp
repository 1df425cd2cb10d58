/*
 * Opening resets the stepping clock and the kept report; reporting keeps the text only.
 */
#include "host/headless/headless_platform.h"

bool HeadlessPlatform::open() {
    clock_ = FrameStepClock{};
    report_.shown = false;
    return true;
}

bool HeadlessPlatform::report(const char16_t* text, const char16_t*) {
    report_.keep(text);
    return false;
}
