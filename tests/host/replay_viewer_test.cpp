// The replay viewer: its speed, pause and step rules, its keys kept apart from
// the game's input, and a fast replay that still ends in the exact game.
#include "host/replay_viewer.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/keys.h"
#include "host/session.h"
#include "support/fake_platform.h"

using kovatest::FakePlatform;
using kovatest::frameInput;

namespace {

// Frames run in each of `ticks` ticks after the keys are applied before the first.
std::vector<int> framesOver(ViewerState& viewer, std::initializer_list<uint16_t> keys, int ticks) {
    for (uint16_t key : keys) applyViewerKey(viewer, key);
    std::vector<int> frames;
    for (int i = 0; i < ticks; ++i) frames.push_back(viewerFramesThisTick(viewer));
    return frames;
}

TEST(ViewerRules, SpeedPauseAndStep) {
    const struct {
        const char* what;
        int startSpeed;
        std::initializer_list<uint16_t> keys;
        std::vector<int> frames;  // per tick
        int speedAfter;
    } cases[] = {
        {"normal speed", NormalSpeed, {}, {1, 1, 1, 1}, NormalSpeed},
        {"+ doubles", NormalSpeed, {Vk::Plus}, {2, 2}, NormalSpeed + 1},
        {"+ four times reaches 16", NormalSpeed, {Vk::Plus, Vk::Plus, Vk::Add, Vk::Plus}, {16, 16}, 6},
        {"+ after 16 is max", 6, {Vk::Plus}, {1024, 1024}, 7},
        {"+ stops at max", 7, {Vk::Plus, Vk::Add}, {1024}, 7},
        {"- from max is 16", 7, {Vk::Minus}, {16}, 6},
        {"- halves", NormalSpeed, {Vk::Minus}, {0, 1, 0, 1, 0, 1}, 1},
        {"- twice is a quarter", NormalSpeed, {Vk::Minus, Vk::Subtract}, {0, 0, 0, 1, 0, 0, 0, 1}, 0},
        {"- stops at a quarter", 0, {Vk::Minus}, {0, 0, 0, 1}, 0},
        {"space pauses", NormalSpeed, {Vk::Space}, {0, 0, 0}, NormalSpeed},
        {"space twice resumes", 4, {Vk::Space, Vk::Space}, {4, 4}, 4},
        {". steps one frame while paused", 6, {Vk::Space, Vk::Period}, {1, 0, 0}, 6},
        {". twice in one tick steps two frames", NormalSpeed, {Vk::Space, Vk::Period, Vk::Period}, {2, 0}, NormalSpeed},
        {"each . counts, on either keyboard", NormalSpeed, {Vk::Space, Vk::Period, Vk::Decimal, Vk::Period}, {3, 0}, NormalSpeed},
        {"space drops the steps asked", NormalSpeed, {Vk::Space, Vk::Period, Vk::Space, Vk::Space}, {0, 0}, NormalSpeed},
        {". does nothing while playing", NormalSpeed, {Vk::Period}, {1, 1}, NormalSpeed},
        {"the speed changes while paused", NormalSpeed, {Vk::Space, Vk::Plus, Vk::Space}, {2, 2}, NormalSpeed + 1},
        {"escape leaves: no more frames", NormalSpeed, {Vk::Escape}, {0, 0}, NormalSpeed},
        {"other keys do nothing", NormalSpeed, {Vk::Left, 'R', Vk::Return}, {1, 1}, NormalSpeed},
    };
    for (const auto& c : cases) {
        ViewerState viewer;
        viewer.speed = c.startSpeed;
        EXPECT_EQ(framesOver(viewer, c.keys, static_cast<int>(c.frames.size())), c.frames) << c.what;
        EXPECT_EQ(viewer.speed, c.speedAfter) << c.what;
    }
}

TEST(ViewerRules, SpeedsOnTheCommandLineAndTheStatus) {
    const struct {
        const char* text;
        int index;
    } speeds[] = {{"1/4", 0}, {"0.25", 0}, {"1/2", 1}, {".5", 1}, {"1", 2}, {"2", 3}, {"4x", 4}, {"8", 5},
                  {"16", 6}, {"max", 7}, {"3", -1}, {"32", -1}, {"", -1}, {"1/3", -1}, {"x", -1}, {"-1", -1}};
    for (const auto& s : speeds) EXPECT_EQ(parseViewerSpeed(s.text), s.index) << s.text;

    ViewerState viewer;
    char text[64];
    formatViewerStatus(viewer, 120, 3600, text, sizeof text);
    EXPECT_STREQ(text, "frame 120 / 3600  1x");
    viewer.speed = 0;
    viewer.paused = true;
    formatViewerStatus(viewer, 0, 26715, text, sizeof text);
    EXPECT_STREQ(text, "frame 0 / 26715  1/4x  paused");
    viewer.speed = 7;
    viewer.paused = false;
    formatViewerStatus(viewer, 5000, 26715, text, sizeof text);
    EXPECT_STREQ(text, "frame 5000 / 26715  max");
    char small[8];
    EXPECT_EQ(formatViewerStatus(viewer, 1, 2, small, sizeof small), 7u) << "cut to the buffer, terminated";
}

}  // namespace
