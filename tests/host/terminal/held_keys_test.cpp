#include "host/terminal/held_keys.h"

#include <gtest/gtest.h>

#include "host/platform.h"

namespace {

constexpr int64_t Ms = 1'000'000;

DecodedEvent keyEvent(uint16_t vk, KeyAction action, bool plain = false) {
    return DecodedEvent{DecodedKind::Key, action, vk, plain};
}

TEST(HeldKeys, WindowedKeyIsHeldWhileEventsKeepComing) {
    HeldKeys keys{};
    noteKeyEvent(keys, keyEvent(Vk::Left, KeyAction::Press), 0);
    EXPECT_TRUE(isKeyHeld(keys, Vk::Left, 0));
    EXPECT_TRUE(isKeyHeld(keys, Vk::Left, 100 * Ms));
    EXPECT_FALSE(isKeyHeld(keys, Vk::Left, 100 * Ms + 1));
    EXPECT_FALSE(isKeyHeld(keys, Vk::Right, 0));

    // Auto-repeat every 40 ms: held from the first event to 100 ms after the last.
    HeldKeys repeating{};
    for (int64_t t = 0; t <= 1000 * Ms; t += 40 * Ms) {
        noteKeyEvent(repeating, keyEvent(Vk::Down, KeyAction::Press), t);
        EXPECT_TRUE(isKeyHeld(repeating, Vk::Down, t + 39 * Ms)) << t;
    }
    EXPECT_TRUE(isKeyHeld(repeating, Vk::Down, 1100 * Ms));
    EXPECT_FALSE(isKeyHeld(repeating, Vk::Down, 1100 * Ms + 1));
}

TEST(HeldKeys, ExactKeyIsHeldFromPressToRelease) {
    HeldKeys keys{};
    keys.exact = true;
    noteKeyEvent(keys, keyEvent(Vk::Left, KeyAction::Press), 0);
    EXPECT_TRUE(isKeyHeld(keys, Vk::Left, 5000 * Ms));
    noteKeyEvent(keys, keyEvent(Vk::Left, KeyAction::Repeat), 5000 * Ms);
    EXPECT_TRUE(isKeyHeld(keys, Vk::Left, 9000 * Ms));
    noteKeyEvent(keys, keyEvent(Vk::Left, KeyAction::Release), 9000 * Ms);
    EXPECT_FALSE(isKeyHeld(keys, Vk::Left, 9000 * Ms));
    // A repeat whose press was missed still holds the key.
    noteKeyEvent(keys, keyEvent(Vk::A, KeyAction::Repeat), 0);
    EXPECT_TRUE(isKeyHeld(keys, Vk::A, 3000 * Ms));
}

TEST(HeldKeys, PlainBytesAreWindowedEvenWithReleases) {
    HeldKeys keys{};
    keys.exact = true;
    noteKeyEvent(keys, keyEvent(Vk::D, KeyAction::Press, true), 0);
    EXPECT_TRUE(isKeyHeld(keys, Vk::D, 100 * Ms));
    EXPECT_FALSE(isKeyHeld(keys, Vk::D, 200 * Ms));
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
    noteKeyEvent(keys, DecodedEvent{DecodedKind::KittyFlags, KeyAction::Press, 0, false}, 0);
    noteKeyEvent(keys, keyEvent(0x1234, KeyAction::Press), 0);
    EXPECT_FALSE(isKeyHeld(keys, 0, 0));
    EXPECT_FALSE(isKeyHeld(keys, 0x1234, 0));
}

}  // namespace
