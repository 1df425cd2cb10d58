#include "host/terminal/held_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "host/platform.h"

namespace {

constexpr int64_t Ms = 1'000'000;

DecodedEvent keyEvent(uint16_t vk, KeyAction action, bool plain = false) {
    return DecodedEvent{DecodedKind::Key, action, vk, plain, false};
}

// Timelines of Left as a terminal without releases sends it: the times (ms)
// of its events, and when the game would find it held or not.
struct Timeline {
    const char* what;
    int systemDelayMs;            // 0: the system did not say
    std::vector<int64_t> events;  // ms
    std::vector<int64_t> held;    // ms: held then
    std::vector<int64_t> up;      // ms: not held then
};

// Events every `step` ms from `from` to `to` (auto-repeat).
std::vector<int64_t> repeats(int64_t from, int64_t to, int64_t step) {
    std::vector<int64_t> times;
    for (int64_t t = from; t <= to; t += step) times.push_back(t);
    return times;
}

std::vector<int64_t> cat(std::vector<int64_t> a, const std::vector<int64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(HeldKeys, GuessFollowsPressRepeatAndReleaseTimelines) {
    const Timeline cases[] = {
        {"held 1 s, X defaults (660 ms, 25/s): no gap before the first repeat", 0,
         cat({0}, repeats(660, 1020, 40)), repeats(0, 1120, 10), {1121, 1500}},
        {"held 1 s, repeat delay 250 ms from the system", 250, cat({0}, repeats(250, 1000, 30)), repeats(0, 1100, 10),
         {1101}},
        {"a tap: held until the first repeat could have come", 0, {0}, {0, 500, 720}, {721, 1000}},
        {"a tap with the system's delay of 250 ms", 250, {0}, {0, 310}, {311}},
        {"two taps 150 ms apart: the second is a new press", 250, {0, 150}, {0, 149, 167, 400}, {150, 166, 461}},
        {"three taps 90 ms apart", 500, {0, 90, 180}, {89, 107, 179, 197}, {90, 106, 180, 196}},
        {"a first repeat later than the delay but within the slack", 250, cat({0}, repeats(300, 600, 33)),
         repeats(0, 690, 10), {}},
        {"a repeat stream whose press was missed", 0, repeats(0, 300, 30), repeats(0, 400, 10), {401}},
        // Before it learns the delay, a 250 ms keyboard's first repeat looks
        // like a tap: up for a frame, held again; the next hold is whole.
        {"the delay learned from the keyboard", 0,
         cat(cat({0}, repeats(250, 500, 33)), cat({2000}, repeats(2250, 2500, 33))),
         cat(cat(repeats(0, 249, 10), repeats(267, 580, 10)), repeats(2000, 2580, 10)), {250, 266, 3000}},
    };
    for (const Timeline& c : cases) {
        SCOPED_TRACE(c.what);
        HeldKeys keys{};
        if (c.systemDelayMs > 0) setRepeatDelay(keys, c.systemDelayMs);
        // Probes between events see the state after every event up to then.
        std::vector<std::pair<int64_t, int>> probes;  // time, 1 held / 0 up
        for (int64_t t : c.held) probes.push_back({t, 1});
        for (int64_t t : c.up) probes.push_back({t, 0});
        std::sort(probes.begin(), probes.end());
        size_t next = 0;
        for (const auto& [t, held] : probes) {
            while (next < c.events.size() && c.events[next] <= t)
                noteKeyEvent(keys, keyEvent(Vk::Left, KeyAction::Press), c.events[next++] * Ms);
            EXPECT_EQ(isKeyHeld(keys, Vk::Left, t * Ms), held == 1) << "at " << t << " ms";
        }
    }
}

TEST(HeldKeys, RepeatDelayFromTheSystemWinsAndIsChecked) {
    HeldKeys keys{};
    EXPECT_EQ(firstHoldWindowNs(keys), DefaultRepeatDelayNs + RepeatSlackNs);
    setRepeatDelay(keys, 50);  // nonsense: ignored
    EXPECT_EQ(firstHoldWindowNs(keys), DefaultRepeatDelayNs + RepeatSlackNs);
    setRepeatDelay(keys, 300);
    EXPECT_EQ(firstHoldWindowNs(keys), 360 * Ms);
    // A keyboard that seems faster does not overrule the system.
    noteKeyEvent(keys, keyEvent(Vk::Left, KeyAction::Press), 0);
    noteKeyEvent(keys, keyEvent(Vk::Left, KeyAction::Press), 200 * Ms);
    noteKeyEvent(keys, keyEvent(Vk::Left, KeyAction::Press), 230 * Ms);
    EXPECT_EQ(firstHoldWindowNs(keys), 360 * Ms);
}

TEST(HeldKeys, ExactKeyIsHeldFromPressToRelease) {
    HeldKeys keys{};
    keys.exact = true;
    noteKeyEvent(keys, keyEvent(Vk::Left, KeyAction::Press), 0);
    EXPECT_TRUE(isKeyHeld(keys, Vk::Left, 5000 * Ms));
    endHeldSample(keys);  // a frame saw it down
    noteKeyEvent(keys, keyEvent(Vk::Left, KeyAction::Repeat), 5000 * Ms);
    EXPECT_TRUE(isKeyHeld(keys, Vk::Left, 9000 * Ms));
    noteKeyEvent(keys, keyEvent(Vk::Left, KeyAction::Release), 9000 * Ms);
    EXPECT_FALSE(isKeyHeld(keys, Vk::Left, 9000 * Ms));
    // A repeat whose press was missed still holds the key.
    noteKeyEvent(keys, keyEvent(Vk::A, KeyAction::Repeat), 0);
    EXPECT_TRUE(isKeyHeld(keys, Vk::A, 3000 * Ms));
}

// A key pressed and released between two samples is held for exactly the
// next one, as frame stepping treats a tap; a key a sample saw down is not.
TEST(HeldKeys, ExactTapBetweenSamplesIsHeldForOneSample) {
    HeldKeys keys{};
    keys.exact = true;
    noteKeyEvent(keys, keyEvent(Vk::Left, KeyAction::Press), 1 * Ms);
    noteKeyEvent(keys, keyEvent(Vk::Left, KeyAction::Release), 7 * Ms);
    EXPECT_TRUE(isKeyHeld(keys, Vk::Left, 16 * Ms)) << "a 6 ms tap is lost";
    EXPECT_TRUE(isKeyHeld(keys, Vk::Left, 16 * Ms)) << "asking twice within a sample";
    endHeldSample(keys);
    EXPECT_FALSE(isKeyHeld(keys, Vk::Left, 33 * Ms));
    // Seen down, then released: up at the next sample.
    noteKeyEvent(keys, keyEvent(Vk::A, KeyAction::Press), 40 * Ms);
    EXPECT_TRUE(isKeyHeld(keys, Vk::A, 50 * Ms));
    endHeldSample(keys);
    noteKeyEvent(keys, keyEvent(Vk::A, KeyAction::Release), 60 * Ms);
    EXPECT_FALSE(isKeyHeld(keys, Vk::A, 66 * Ms));
    // A tap cut off by a focus loss is dropped with the rest.
    noteKeyEvent(keys, keyEvent(Vk::Up, KeyAction::Press), 70 * Ms);
    noteKeyEvent(keys, keyEvent(Vk::Up, KeyAction::Release), 72 * Ms);
    releaseAllKeys(keys);
    EXPECT_FALSE(isKeyHeld(keys, Vk::Up, 83 * Ms));
}

TEST(HeldKeys, PlainBytesAreWindowedEvenWithReleases) {
    HeldKeys keys{};
    keys.exact = true;
    noteKeyEvent(keys, keyEvent(Vk::D, KeyAction::Press, true), 0);
    EXPECT_TRUE(isKeyHeld(keys, Vk::D, 100 * Ms));
    EXPECT_FALSE(isKeyHeld(keys, Vk::D, firstHoldWindowNs(keys) + 1));
}

TEST(HeldKeys, FocusLossReleasesEverything) {
    HeldKeys keys{};
    keys.exact = true;
    noteKeyEvent(keys, keyEvent(Vk::Left, KeyAction::Press), 0);
    noteKeyEvent(keys, keyEvent(Vk::Up, KeyAction::Press), 0);
    releaseAllKeys(keys);
    EXPECT_FALSE(isKeyHeld(keys, Vk::Left, 0));
    EXPECT_FALSE(isKeyHeld(keys, Vk::Up, 0));
}

TEST(HeldKeys, AnswersAndOutOfRangeKeysAreIgnored) {
    HeldKeys keys{};
    noteKeyEvent(keys, DecodedEvent{DecodedKind::KittyFlags, KeyAction::Press, 0, false, false}, 0);
    noteKeyEvent(keys, keyEvent(0x1234, KeyAction::Press), 0);
    EXPECT_FALSE(isKeyHeld(keys, 0, 0));
    EXPECT_FALSE(isKeyHeld(keys, 0x1234, 0));
}

}  // namespace
