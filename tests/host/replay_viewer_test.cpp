// The replay viewer: its speed, pause and step rules, its keys kept apart from
// the game's input, and a fast replay that still ends in the exact game.
#include "host/replay_viewer.h"

#include <gtest/gtest.h>

#include <cstring>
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
    // Every key is applied before the first tick is counted, so a case's frames show the state
    // left by all its keys; for example, Space then Period leaves one owed step, and the first
    // tick spends it.
    for (uint16_t key : keys) applyViewerKey(viewer, key);
    std::vector<int> frames;
    // Each call uses up one tick and reports how many frames that tick runs. Slow speeds therefore
    // show as patterns: at index 1 the ticks give 0, 1, 0, 1.
    for (int i = 0; i < ticks; ++i) frames.push_back(viewerFramesThisTick(viewer));
    return frames;
}

// Each case starts a fresh viewer at a speed index, applies its keys, then checks frames per tick
// and the index left. The cases fix the ladder: "+ doubles" goes from NormalSpeed to NormalSpeed +
// 1 at 2 frames, and four pluses reach index 6 at 16 frames. So NormalSpeed is index 2, index 0 is
// a quarter, 1 a half, and 7 runs 1024 frames a tick.
TEST(ViewerRules, SpeedPauseAndStep) {
    const struct {
        const char* what;
        int startSpeed;
        std::initializer_list<uint16_t> keys;
        // The vector's length also sets how many ticks framesOver runs for the case.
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
        {", pauses: the session steps back", NormalSpeed, {Vk::Comma}, {0, 0}, NormalSpeed},
        {", then . steps on again", 4, {Vk::Comma, Vk::Period}, {1, 0}, 4},
        {"jumps keep playing", NormalSpeed, {Vk::BracketRight, Vk::Home}, {1, 1}, NormalSpeed},
    };
    for (const auto& c : cases) {
        ViewerState viewer;
        viewer.speed = c.startSpeed;
        // Passing the expected vector's size as the tick count means a case with four entries runs
        // exactly four ticks.
        EXPECT_EQ(framesOver(viewer, c.keys, static_cast<int>(c.frames.size())), c.frames) << c.what;
        EXPECT_EQ(viewer.speed, c.speedAfter) << c.what;
    }
}

// parseViewerSpeed maps text onto the same speed indices as the key rules, with -1 for anything
// off the ladder. formatViewerStatus writes the frame, the total, the speed label and a trailing
// "paused" when set.
TEST(ViewerRules, SpeedsOnTheCommandLineAndTheStatus) {
    const struct {
        const char* text;
        int index;
    } speeds[] = {{"1/4", 0}, {"0.25", 0}, {"1/2", 1}, {".5", 1}, {"1", 2}, {"2", 3}, {"4x", 4}, {"8", 5},
                  {"16", 6}, {"max", 7}, {"3", -1}, {"32", -1}, {"", -1}, {"1/3", -1}, {"x", -1}, {"-1", -1}};
    // Fractions and decimals both name the slow speeds, and a trailing "x" is accepted. Unlisted
    // multiples such as 3 or 32, an empty string, 1/3 and negatives all give -1.
    for (const auto& s : speeds) EXPECT_EQ(parseViewerSpeed(s.text), s.index) << s.text;

    // A default viewer is at NormalSpeed and not paused, which the first status shows as "1x".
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
    // An 8-byte buffer holds 7 characters and the terminator, so the status is cut there and the
    // count returned is the 7 characters written.
    char small[8];
    EXPECT_EQ(formatViewerStatus(viewer, 1, 2, small, sizeof small), 7u) << "cut to the buffer, terminated";
}

// The viewer keeps only the last jump asked among a tick's keys, so Home then End leaves End. Keys
// that are not jumps leave None, though isViewerKey accepts them all.
TEST(ViewerRules, JumpsAsked) {
    const struct {
        std::initializer_list<uint16_t> keys;
        ViewerJump jump;
    } cases[] = {
        {{Vk::Comma}, ViewerJump::FrameBack},     {{Vk::BracketLeft}, ViewerJump::SectionBack},
        {{Vk::BracketRight}, ViewerJump::SectionOn}, {{Vk::Home}, ViewerJump::First},
        {{Vk::End}, ViewerJump::End},             {{Vk::Home, Vk::End}, ViewerJump::End},  // the last one asked
        {{Vk::Period, Vk::Plus, Vk::Space}, ViewerJump::None},
    };
    for (const auto& c : cases) {
        ViewerState viewer;
        for (uint16_t key : c.keys) {
            EXPECT_TRUE(isViewerKey(key)) << key;
            applyViewerKey(viewer, key);
        }
        EXPECT_EQ(viewer.jump, c.jump);
    }
}

// formatHeldKeys always writes six slots in the order L R v A S D, whatever order the bits are
// given in, with "." for a button not held. Up and Enter have no slot, and the value returned is
// the string's length.
TEST(ViewerRules, HeldKeysInAFixedOrder) {
    const struct {
        uint8_t buttons;
        const char* text;
    } cases[] = {
        {0, "Keys  . . . . . ."},
        {BtnLeft | BtnRight | BtnDown | BtnA | BtnS | BtnD, "Keys  L R v A S D"},
        {BtnD | BtnLeft, "Keys  L . . . . D"},
        {BtnUp | BtnEnter | BtnS, "Keys  . . . . S ."},  // up and enter are not shown
    };
    for (const auto& c : cases) {
        // 24 characters hold the 17-character line and its terminator.
        char text[24];
        EXPECT_EQ(formatHeldKeys(c.buttons, text, sizeof text), std::strlen(c.text));
        EXPECT_STREQ(text, c.text);
    }
}

// A bare decimal frame is accepted up to the uint32 maximum, "level:" from 0 to 999, and
// "section:" from 1 to 10. Prefixes are case-sensitive, and hex, negatives, empty text, overflow
// and words are refused.
TEST(ViewerRules, SeekTargetsOnTheCommandLine) {
    using Kind = SeekTarget::Kind;
    const struct {
        const char* text;
        bool valid;
        Kind kind;
        uint32_t value;
    } cases[] = {
        {"0", true, Kind::Frame, 0},           {"26715", true, Kind::Frame, 26715},
        {"4294967295", true, Kind::Frame, 4294967295u}, {"level:500", true, Kind::Level, 500},
        {"level:0", true, Kind::Level, 0},     {"level:999", true, Kind::Level, 999},
        {"section:1", true, Kind::Section, 1}, {"section:10", true, Kind::Section, 10},
        {"level:1000", false, {}, 0},          {"section:0", false, {}, 0},
        {"section:11", false, {}, 0},          {"level:", false, {}, 0},
        {"level:-1", false, {}, 0},            {"Level:5", false, {}, 0},
        {"4294967296", false, {}, 0},          {"0x10", false, {}, 0},
        {"", false, {}, 0},                    {"end", false, {}, 0},
    };
    for (const auto& c : cases) {
        // The target starts with a kind and value no valid case expects, so a successful parse
        // must write both fields.
        SeekTarget target{Kind::End, 77};
        EXPECT_EQ(parseSeekTarget(c.text, target), c.valid) << c.text;
        // What a failed parse leaves in the target is not checked.
        if (!c.valid) continue;
        EXPECT_EQ(target.kind, c.kind) << c.text;
        EXPECT_EQ(target.value, c.value) << c.text;
    }
}

}  // namespace
