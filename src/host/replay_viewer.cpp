/*
 * Implements the viewer's controls over a plain ViewerState. applyViewerKey turns each key press
 * into state changes, viewerFramesThisTick turns that state into a frame count once per tick, and
 * the format functions write status text into buffers the caller supplies. Jumps are only recorded
 * in `jump` for the session to take. parseViewerSpeed and parseSeekTarget read the command-line
 * forms of a speed and a starting place.
 */
#include "host/replay_viewer.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "core/state/player.h"
#include "host/keys.h"
#include "host/replay.h"

// The same keys applyViewerKey acts on, so a caller can tell viewer keys from other keys before
// applying them.
bool isViewerKey(uint16_t virtualKey) {
    switch (virtualKey) {
    case Vk::Space:
    case Vk::Period:
    case Vk::Decimal:
    case Vk::Plus:
    case Vk::Add:
    case Vk::Minus:
    case Vk::Subtract:
    case Vk::Comma:
    case Vk::BracketLeft:
    case Vk::BracketRight:
    case Vk::Home:
    case Vk::End:
    case Vk::Escape: return true;
    default: return false;
    }
}

void applyViewerKey(ViewerState& viewer, uint16_t virtualKey) {
    switch (virtualKey) {
    case Vk::Space:
        // Toggling either way clears queued steps and the slow-speed wait, so steps asked while
        // paused do not run later and resuming starts a fresh tick count.
        viewer.paused = !viewer.paused;
        viewer.stepsAsked = 0;
        viewer.ticksWaited = 0;
        break;
    case Vk::Period:
    case Vk::Decimal:
        // Ignored while running; each press while paused adds one frame to the next tick.
        if (viewer.paused) ++viewer.stepsAsked;
        break;
    case Vk::Plus:
    case Vk::Add:
        // Clamped to the table's ends; the wait is reset so the new speed starts counting from the
        // next tick.
        if (viewer.speed + 1 < ViewerSpeedCount) ++viewer.speed;
        viewer.ticksWaited = 0;
        break;
    case Vk::Minus:
    case Vk::Subtract:
        if (viewer.speed > 0) --viewer.speed;
        viewer.ticksWaited = 0;
        break;
    case Vk::Comma:
        // Stepping back only makes sense paused, as stepping on does.
        viewer.paused = true;
        viewer.stepsAsked = 0;
        // Any jump overwrites one not yet taken, so only the last press counts.
        viewer.jump = ViewerJump::FrameBack;
        break;
    case Vk::BracketLeft: viewer.jump = ViewerJump::SectionBack; break;
    case Vk::BracketRight: viewer.jump = ViewerJump::SectionOn; break;
    case Vk::Home: viewer.jump = ViewerJump::First; break;
    case Vk::End: viewer.jump = ViewerJump::End; break;
    case Vk::Escape: viewer.leave = true; break;
    default: break;
    }
}

int viewerFramesThisTick(ViewerState& viewer) {
    // Leaving runs nothing, whatever else is pending.
    if (viewer.leave) return 0;
    if (viewer.paused) {
        const int steps = viewer.stepsAsked;
        // Steps are used up here, so each press yields exactly one frame.
        viewer.stepsAsked = 0;
        return steps;
    }
    const ViewerSpeed& speed = ViewerSpeeds[viewer.speed];
    // At 1/4 (ticksPerFrame 4) the counter goes 1, 2 and 3 with no frame, then 4 gives one frame
    // and restarts; at 1 and above the first tick already reaches it.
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
    // snprintf returns the untruncated length, so it is capped at what fits: with size 10 the
    // result is at most 9.
    return n < 0 ? 0 : std::min(static_cast<size_t>(n), size - 1);
}

size_t formatHeldKeys(uint8_t buttons, char* out, size_t size) {
    constexpr struct {
        ButtonBits bit;
        char name;
    } Keys[] = {{BtnLeft, 'L'}, {BtnRight, 'R'}, {BtnDown, 'v'}, {BtnA, 'A'}, {BtnS, 'S'}, {BtnD, 'D'}};
    // Two characters per key; the last space is overwritten by the terminator, giving "L R v A S
    // D" when all are held.
    char shown[2 * std::size(Keys)];
    for (size_t i = 0; i < std::size(Keys); ++i) {
        shown[2 * i] = (buttons & Keys[i].bit) ? Keys[i].name : '.';
        shown[2 * i + 1] = ' ';
    }
    shown[sizeof shown - 1] = 0;
    const int n = size == 0 ? 0 : std::snprintf(out, size, "Keys  %s", shown);
    // A size of 0 writes nothing and returns 0.
    return n < 0 || size == 0 ? 0 : std::min(static_cast<size_t>(n), size - 1);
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
    // The whole text is tried first, and only when that fails and it ends in 'x' or 'X' is the
    // letter dropped: "2x" becomes "2", index 3, while "x" alone becomes empty and gives -1.
    if (named >= 0 || text.empty() || (text.back() != 'x' && text.back() != 'X')) return named;
    text.remove_suffix(1);
    return speedNamed(text);
}

bool parseSeekTarget(std::string_view text, SeekTarget& target) {
    constexpr struct {
        std::string_view prefix;
        SeekTarget::Kind kind;
        uint64_t least, most;
    } Forms[] = {{"level:", SeekTarget::Kind::Level, 0, LevelCap}, {"section:", SeekTarget::Kind::Section, 1, 10}};
    uint64_t value = 0;
    for (const auto& form : Forms)
        if (text.substr(0, form.prefix.size()) == form.prefix) {
            if (!parseNumber(text.substr(form.prefix.size()), false, form.most, value) || value < form.least) return false;
            target = {form.kind, static_cast<uint32_t>(value)};
            return true;
        }
    // Without a prefix the text is a decimal frame number up to MaxReplayFrames, which fits the
    // uint32_t cast.
    if (!parseNumber(text, false, MaxReplayFrames, value)) return false;
    target = {SeekTarget::Kind::Frame, static_cast<uint32_t>(value)};
    return true;
}
