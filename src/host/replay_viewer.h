// The replay viewer's controls: pause, one frame at a time, the speed, and
// jumps back and forth in the game (a frame back, a section either way, the
// first frame, the game's end).
// Called by the session (session.h), which reads the viewer's keys from the
// live platform each tick and runs as many frames as the viewer says; the
// status text goes to the side panel with each present.
//
// - Speeds are a fixed table, 1/4 to 16 times, then "max": 1024 frames a
//   tick, as fast as a watcher cares to go (the page's fastest). Faster than 1
//   runs that many frames in one 60 Hz tick; slower runs one frame every 2 or
//   4 ticks. The game never sees the speed: it steps frame by frame as it
//   always does.
// - The viewer's keys are not game input: they come through ViewerHost, apart
//   from the frame's input, so they never reach a FrameInput or a recording.
// - A jump is only asked for here: the session does it (session.h), by putting
//   back a copy of the game taken on the way and running on from it.
// - Plain record and free functions, so the rules are tested without a
//   terminal; no allocation per tick (the status text is a fixed buffer).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

struct ViewerSpeed {
    const char* name;  // as --speed takes it and the status shows it
    int framesPerTick;  // frames in one tick (1 at 1 and below)
    int ticksPerFrame;  // ticks one frame takes (1 at 1 and above)
};
inline constexpr ViewerSpeed ViewerSpeeds[] = {
    {"1/4", 1, 4}, {"1/2", 1, 2}, {"1", 1, 1}, {"2", 2, 1}, {"4", 4, 1}, {"8", 8, 1}, {"16", 16, 1}, {"max", 1024, 1},
};
constexpr int ViewerSpeedCount = sizeof ViewerSpeeds / sizeof ViewerSpeeds[0];
constexpr int NormalSpeed = 2;  // the index of 1x

// A jump the viewer asks of the session.
enum class ViewerJump : uint8_t { None, FrameBack, SectionBack, SectionOn, First, End };

struct ViewerState {
    int speed = NormalSpeed;  // index into ViewerSpeeds
    bool paused = false;
    int stepsAsked = 0;  // '.' presses while paused: a frame each, in the next tick
    bool leave = false;  // Escape
    ViewerJump jump = ViewerJump::None;  // the last one asked since the session took it
    int ticksWaited = 0;  // ticks since the last frame, at the slow speeds
};

// The keys the viewer reads, by virtual key: Space pauses and resumes, '.'
// steps while paused, ',' pauses and steps one frame back, '[' and ']' jump to
// the start of the previous and the next section, Home to the first frame,
// End to where the game ended, '+' and '-' change the speed, Escape leaves.
// Others do nothing.
void applyViewerKey(ViewerState& viewer, uint16_t virtualKey);
// Space, '.', '+', '-' (on either keyboard), ',', '[', ']', Home, End and Escape.
bool isViewerKey(uint16_t virtualKey);
// How many frames this tick runs (0 while paused or between slow frames).
int viewerFramesThisTick(ViewerState& viewer);
// "frame 120 / 3600  1/2x" ("... max" at the fastest), with "  paused" while
// paused; returns the length.
size_t formatViewerStatus(const ViewerState& viewer, uint64_t frame, uint64_t total, char* out, size_t size);
// The keys held in a frame, in a fixed order, each in its place or '.':
// "Keys  L R v A S D" with all held (left, right, down, the three turns).
size_t formatHeldKeys(uint8_t buttons, char* out, size_t size);
// The index of a speed given as "1/4", "0.25", "1/2", "0.5", "1", "2", "4",
// "8", "16" (a trailing "x" is allowed) or "max"; -1 for anything else.
int parseViewerSpeed(std::string_view text);

// A place in a watched game: a frame number, the first frame at which the
// level is at least L, the first frame of section S (1 to 10), or where the
// game ended (its top-out, or the first frame of its ending).
struct SeekTarget {
    enum class Kind : uint8_t { Frame, Level, Section, End } kind = Kind::Frame;
    uint32_t value = 0;
};
// "N", "level:L" (0 to 999) or "section:S" (1 to 10), as --from takes it.
bool parseSeekTarget(std::string_view text, SeekTarget& target);

// What a live platform with a keyboard and a screen offers the viewer.
class ViewerHost {
public:
    virtual ~ViewerHost() = default;
    // The viewer's key presses since the last call, oldest first (up to `max`).
    virtual int takeViewerKeys(uint16_t* keys, int max) = 0;
};
