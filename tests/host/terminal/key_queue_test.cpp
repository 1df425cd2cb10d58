// Frame stepping in every key source: a tap steps as a press and a release do
// on the Windows console (the key not yet seen, then held), and a source
// without releases never carries a key into the next tap.
#include "host/terminal/key_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/keys.h"

namespace {

struct Key {
    uint16_t key;
    bool down;
};

// The keys of each stepping frame until the queue is empty: "-" for none,
// else the button names, then "!f4" when the frame carries a command key.
std::string stepAll(KeyQueue& queue, const KeyBindings& bindings = defaultBindings()) {
    std::string frames;
    FrameInput input{};
    while (takeSteppingKey(queue, bindings, input)) {
        std::string keys;
        for (const GameKey& key : GameKeys)
            if (key.bit != 0 && (input.keys & key.bit)) keys += (keys.empty() ? "" : "+") + std::string(key.name);
        if (keys.empty()) keys = "-";
        for (int i = 0; i < input.eventCount; ++i)
            for (const GameKey& key : GameKeys)
                if (key.bit == 0 && key.virtualKey == input.events[i]) keys += "!" + std::string(key.name);
        frames += (frames.empty() ? "" : " ") + keys;
        input = FrameInput{};
    }
    return frames;
}

void queueAll(KeyQueue& queue, const std::vector<Key>& keys, bool releases) {
    for (const Key& key : keys) queueKey(queue, key.key, key.down, releases);
}

// The same key events in each kind of source. Exact sources (kitty, win32,
// the console) report releases; the guess and x11 (whose key events are the
// terminal's) report presses and repeats only.
TEST(KeyQueueStepping, ATapStepsAsAPressAndARelease) {
    const struct {
        const char* what;
        std::vector<Key> keys;
        bool releases;
        const char* frames;
    } cases[] = {
        {"exact: a tap of Left", {{Vk::Left, true}, {Vk::Left, false}}, true, "- left"},
        {"exact: two taps", {{Vk::Left, true}, {Vk::Left, false}, {Vk::Right, true}, {Vk::Right, false}}, true,
         "- left - right"},
        {"exact: held with repeats", {{Vk::Left, true}, {Vk::Left, true}, {Vk::Left, true}, {Vk::Left, false}},
         true, "- left left left"},
        {"exact: Left held across a tap of S",
         {{Vk::Left, true}, {Vk::S, true}, {Vk::S, false}, {Vk::Left, false}}, true, "- left left+s left"},
        {"no releases: a tap of Left", {{Vk::Left, true}}, false, "- left"},
        {"no releases: Left, then Right", {{Vk::Left, true}, {Vk::Right, true}}, false, "- left - right"},
        {"no releases: the same key twice", {{Vk::Down, true}, {Vk::Down, true}}, false, "- down - down"},
        {"no releases: F4 after a tap (its made-up release too)", {{Vk::A, true}, {Vk::F4, true}}, false,
         "- a -!f4 -!f4"},
        {"exact: F4 while Down is held", {{Vk::Down, true}, {Vk::F4, true}, {Vk::F4, false}}, true,
         "- down!f4 down!f4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyQueue queue{};
        queueAll(queue, c.keys, c.releases);
        EXPECT_EQ(stepAll(queue), c.frames);
    }
}

// Events come one read at a time while the frames wait: the result is the
// same as with all of them queued at once.
TEST(KeyQueueStepping, EventsArrivingBetweenFramesStepTheSame) {
    for (bool releases : {true, false}) {
        KeyQueue queue{};
        std::string frames;
        const std::vector<Key> keys = {{Vk::Left, true}, {Vk::Left, false}, {Vk::Up, true}, {Vk::Up, false}};
        for (const Key& key : keys) {
            if (!releases && !key.down) continue;
            queueKey(queue, key.key, key.down, releases);
            const std::string now = stepAll(queue);
            frames += (frames.empty() ? "" : " ") + now;
        }
        EXPECT_EQ(frames, "- left - up") << releases;
    }
}

// Stepping starts from the keys an exact source holds; a guessed hold is not
// carried into it.
TEST(KeyQueueStepping, StartsFromTheKeysHeldAtSpeed) {
    KeyQueue queue{};
    queueKey(queue, Vk::Down, true, true);    // held in an exact source
    queueKey(queue, Vk::Left, true, false);   // a guessed press
    queueKey(queue, Vk::F3, true, true);
    FrameInput input{};
    takeFrameKeys(queue, input);
    ASSERT_EQ(input.eventCount, 1);
    EXPECT_EQ(input.events[0], Vk::F3);
    EXPECT_EQ(queue.count, 0);
    queueKey(queue, Vk::F3, false, true);
    EXPECT_EQ(stepAll(queue), "down!f3");
}

TEST(KeyQueue, AFrameAtSpeedTakesEveryEventAndAtMostEightCommands) {
    KeyQueue queue{};
    for (int i = 0; i < 10; ++i) queueKey(queue, Vk::Escape, i % 2 == 0, true);
    queueKey(queue, Vk::A, true, true);
    EXPECT_TRUE(queuedPress(queue, Vk::A));
    EXPECT_FALSE(queuedPress(queue, Vk::S));
    FrameInput input{};
    takeFrameKeys(queue, input);
    EXPECT_EQ(input.eventCount, MaxFrameEvents);
    EXPECT_EQ(input.keys, 0) << "the frame's held keys are the source's, not the queue's";
    EXPECT_EQ(queue.count, 0);
    EXPECT_TRUE(queue.down[Vk::A]);
}

// A queue that overflows drops its oldest events, and their keys still go
// down and up: no key sticks.
TEST(KeyQueue, AFullQueueDropsItsOldestEventsButNotTheirKeys) {
    KeyQueue queue{};
    queueKey(queue, Vk::Left, true, true);
    queueKey(queue, Vk::Left, false, true);
    for (int i = 0; i < KeyQueue::Size; ++i) queueKey(queue, Vk::Up, i % 2 == 0, true);
    EXPECT_EQ(queue.count, KeyQueue::Size);
    EXPECT_FALSE(queue.down[Vk::Left]);
    queueKey(queue, Vk::Right, true, false);  // a press and its made-up release
    FrameInput input{};
    takeFrameKeys(queue, input);
    EXPECT_FALSE(queue.down[Vk::Up]);
    EXPECT_FALSE(queue.down[Vk::Right]);
    queueKey(queue, Vk::D, true, true);
    dropQueuedKeys(queue);  // keys nobody looked at still count
    EXPECT_TRUE(queue.down[Vk::D]);
}

TEST(KeyQueueStepping, KeysAreReadThroughTheBindings) {
    KeyBindings bindings = defaultBindings();
    std::string error;
    ASSERT_TRUE(parseBindings("left = J\n", "kova.conf", bindings, error)) << error;
    KeyQueue queue{};
    queueKey(queue, 'J', true, false);
    queueKey(queue, Vk::Left, true, false);
    EXPECT_EQ(stepAll(queue, bindings), "- left - -");
}

// The host's keys leave the queue (presses and releases), unless a button is
// bound to them; any other press is noted and stays for the game.
TEST(KeyQueue, HostKeysAreTakenOutUnlessBound) {
    struct Case {
        const char* what;
        const char* conf;
        std::vector<std::pair<uint16_t, bool>> events;  // key, down
        uint8_t found;
        size_t left;  // events still queued
    } cases[] = {
        {"P pauses", "", {{Vk::P, true}, {Vk::P, false}}, HostPauseKey, 0},
        {"F1 and ? show the keys", "", {{Vk::F1, true}, {Vk::Slash, true}}, HostHelpKey, 0},
        {"a release alone is no press", "", {{Vk::P, false}}, 0, 0},
        {"other keys stay", "", {{Vk::Left, true}, {Vk::P, true}, {Vk::Left, false}}, HostPauseKey | HostOtherKey, 2},
        {"P bound to a button is the game's", "left = P\n", {{Vk::P, true}}, HostOtherKey, 1},
    };
    for (const Case& c : cases) {
        KeyBindings bindings = defaultBindings();
        std::string error;
        ASSERT_TRUE(parseBindings(c.conf, "kova.conf", bindings, error)) << error;
        KeyQueue queue{};
        for (const auto& [key, down] : c.events) queueKey(queue, key, down, true);
        EXPECT_EQ(takeHostKeys(queue, bindings), c.found) << c.what;
        EXPECT_EQ(static_cast<size_t>(queue.count), c.left) << c.what;
    }
}

}  // namespace
