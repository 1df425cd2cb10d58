#include "host/replay_viewer.h"

#include <algorithm>
#include <cstdio>

#include "host/keys.h"

bool isViewerKey(uint16_t virtualKey) {
    switch (virtualKey) {
    case Vk::Space:
    case Vk::Period:
    case Vk::Decimal:
    case Vk::Plus:
    case Vk::Add:
    case Vk::Minus:
    case Vk::Subtract:
    case Vk::Escape: return true;
    default: return false;
    }
}

void applyViewerKey(ViewerState& viewer, uint16_t virtualKey) {
    switch (virtualKey) {
    case Vk::Space:
        viewer.paused = !viewer.paused;
        viewer.stepsAsked = 0;
        viewer.ticksWaited = 0;
        break;
    case Vk::Period:
    case Vk::Decimal:
        if (viewer.paused) ++viewer.stepsAsked;
        break;
    case Vk::Plus:
    case Vk::Add:
        if (viewer.speed + 1 < ViewerSpeedCount) ++viewer.speed;
        viewer.ticksWaited = 0;
        break;
    case Vk::Minus:
    case Vk::Subtract:
        if (viewer.speed > 0) --viewer.speed;
        viewer.ticksWaited = 0;
        break;
    case Vk::Escape: viewer.leave = true; break;
    default: break;
    }
}

int viewerFramesThisTick(ViewerState& viewer) {
    if (viewer.leave) return 0;
    if (viewer.paused) {
        const int steps = viewer.stepsAsked;
        viewer.stepsAsked = 0;
        return steps;
    }
    const ViewerSpeed& speed = ViewerSpeeds[viewer.speed];
    if (++viewer.ticksWaited < speed.ticksPerFrame) return 0;
    viewer.ticksWaited = 0;
    return speed.framesPerTick;
}

size_t formatViewerStatus(const ViewerState& viewer, uint64_t frame, uint64_t total, char* out, size_t size) {
    if (size == 0) return 0;
    const char* name = ViewerSpeeds[viewer.speed].name;
    const bool times = name[0] >= '0' && name[0] <= '9';  // "2x", but "max"
    const int n = std::snprintf(out, size, "frame %llu / %llu  %s%s%s", static_cast<unsigned long long>(frame),
                                static_cast<unsigned long long>(total), name, times ? "x" : "",
                                viewer.paused ? "  paused" : "");
    return n < 0 ? 0 : std::min(static_cast<size_t>(n), size - 1);
}

namespace {

int speedNamed(std::string_view text) {
    constexpr struct {
        const char* decimal;
        int index;
    } Decimals[] = {{"0.25", 0}, {".25", 0}, {"0.5", 1}, {".5", 1}};
    for (const auto& d : Decimals)
        if (text == d.decimal) return d.index;
    for (int i = 0; i < ViewerSpeedCount; ++i)
        if (text == ViewerSpeeds[i].name) return i;
    return -1;
}

}  // namespace

int parseViewerSpeed(std::string_view text) {
    const int named = speedNamed(text);  // "max" ends in an x of its own
    if (named >= 0 || text.empty() || (text.back() != 'x' && text.back() != 'X')) return named;
    text.remove_suffix(1);
    return speedNamed(text);
}
