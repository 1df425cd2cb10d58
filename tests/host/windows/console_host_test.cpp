/*
 * Checks the console host against the scripted FakeConsole, which records each call. It covers the
 * exact call order of openConsole and closeConsole, how consoleControlHandler maps events to a
 * return value and to the shared consoleRunning flag, and how sampleInput combines polled bound
 * keys with the few command keys it takes from pending events. It also runs ConsolePlatform
 * through the frame loop and a whole session. The fixture owns the fake console and bindings and
 * points the host at them before each test. Tests that need another console or other bindings swap
 * those pointers on the same host.
 */
#include "host/windows/console_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "host/frame_loop.h"
#include "host/session.h"
#include "host/windows/fake_console.h"

using kovatest::FakeConsole;

namespace {

// The host holds only pointers to console and bindings, so both live in the fixture beside it and
// outlive every call. SetUp fills them in because host starts value-initialized.
struct ConsoleHostTest : ::testing::Test {
    FakeConsole console;
    KeyBindings bindings = defaultBindings();
    ConsoleHost host{};
    void SetUp() override {
        host.console = &console;
        host.bindings = &bindings;
    }
};

// The expected list fixes the order. Affinity and pinning come before timing. The input mode of
// handle 10 is read before it is set to 0. The new screen 12 is sized, its cursor hidden and a
// blank frame presented before it is activated and its window set. The control handler and
// windowed mode come last.
TEST_F(ConsoleHostTest, OpenTakesOverTheConsoleInOrder) {
    console.affinity = 12;
    openConsole(host);
    const std::vector<std::string> expected = {
        "setTitle", "processAffinityMask", "pinThread", "counterFrequency", "standardOutput", "standardInput",
        "inputMode", "setInputMode 10 0", "createScreen", "setScreenSize 80x50", "setCursor 100 hidden",
        "setOutputMode 0", "present 12 80x50", "activateScreen 12", "setWindow 0,0,79,49", "addControlHandler",
        "setWindowedMode",
    };
    EXPECT_EQ(console.calls, expected);
    // Mask 12 is binary 1100, and its lowest set bit is bit 2, so the pinned mask is 1 << 2 = 4.
    EXPECT_EQ(console.pinnedMask, 4u) << "lowest processor of mask 12 is processor 2";
    EXPECT_EQ(host.blank[7].ch, 0) << "the first present shows a zeroed buffer";
    EXPECT_EQ(host.hasPerfCounter, 1);
    // 0x1F7 is what the fake's inputMode returns. closeConsole hands it back as 503, its decimal
    // form.
    EXPECT_EQ(host.savedInputMode, 0x1F7u);
    EXPECT_EQ(consoleRunning, 1);
    CellBuffer cells{};
    // The fake's setWindowedMode overwrote the size with 120x30 during open, so this shows
    // presentFrame restoring 80x50.
    presentFrame(host, cells);
    EXPECT_EQ(host.screenSize.X, 80) << "the present puts the size back after the display-mode request";
    EXPECT_EQ(host.screenSize.Y, 50);
}

// With an affinity mask of 0 there is no processor to choose, and counterFrequency returning false
// leaves hasPerfCounter at 0.
TEST_F(ConsoleHostTest, NoAffinityNoPinAndNoCounter) {
    console.affinity = 0;
    console.hasCounter = false;
    openConsole(host);
    EXPECT_EQ(std::count(console.calls.begin(), console.calls.end(), "pinThread"), 0);
    EXPECT_EQ(host.hasPerfCounter, 0);
}

TEST_F(ConsoleHostTest, CloseGivesTheConsoleBack) {
    openConsole(host);
    // Clearing after open leaves only close's own calls. The handler goes first, then input mode
    // 503 on handle 10, then the original output 11 is shown again.
    console.calls.clear();
    closeConsole(host);
    const std::vector<std::string> expected = {"removeControlHandler", "setInputMode 10 503", "activateScreen 11"};
    EXPECT_EQ(console.calls, expected);
}

// Each row is event, expected return and flag afterwards. Event 2 returns 1 but clears the flag, 5
// and 6 return 0 and clear it, and every other value, including the unknown 99, returns 1 and
// leaves it set.
TEST(ControlHandler, EventsAndResults) {
    const struct {
        uint32_t event;
        int result;
        uint8_t runningAfter;
    } cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 1, 0}, {3, 1, 1}, {4, 1, 1}, {5, 0, 0}, {6, 0, 0}, {99, 1, 1}};
    for (auto c : cases) {
        // The flag is global, so each case starts from 1 to stay independent of the one before.
        consoleRunning = 1;
        EXPECT_EQ(consoleControlHandler(c.event), c.result) << c.event;
        EXPECT_EQ(consoleRunning, c.runningAfter) << c.event;
    }
}

TEST_F(ConsoleHostTest, SampleInputPollsKeysAndKeepsTheCommandKeys) {
    host.input = 10;
    // 0xFF holds every game key's bit, so each polled key reads down.
    console.keys = 0xFF;
    console.events = {{Vk::F3, 1}, {u'Q', 1}, {Vk::Escape, 0}};
    FrameInput input = sampleInput(host, false);
    EXPECT_EQ(input.keys, 0xFF);
    const std::vector<uint16_t> polled = {Vk::A, Vk::S, Vk::D, Vk::Return, Vk::Up, Vk::Down, Vk::Left, Vk::Right};
    EXPECT_EQ(console.keysAsked, polled) << "the polled keys in the console's order";
    // Q is dropped while F3 down and Escape up are kept, which gives 2.
    ASSERT_EQ(input.eventCount, 2) << "only Escape, F3 and F4 are the game's; a key-up counts too";
    EXPECT_EQ(input.events[0], Vk::F3);
    EXPECT_EQ(input.events[1], Vk::Escape);
    EXPECT_TRUE(console.events.empty()) << "everything pending is flushed";
    console.calls.clear();
    console.events = {{Vk::F4, 1}};
    // With stepping true the first console call is readKeyEvents rather than a peek.
    input = sampleInput(host, true);
    EXPECT_EQ(console.calls.front(), "readKeyEvents") << "stepping waits for an event";
    ASSERT_EQ(input.eventCount, 1);
    EXPECT_EQ(input.events[0], Vk::F4);
}

TEST_F(ConsoleHostTest, TheBoundKeysPressTheButtons) {
    std::string error;
    // Left becomes J (0x4A) only, and right becomes L (0x4C) plus the Right arrow. A keeps its
    // default.
    ASSERT_TRUE(parseBindings("left = J\nright = L, Right\n", "kova.conf", bindings, error)) << error;
    host.input = 0;
    struct Case {
        std::vector<uint16_t> down;
        ButtonBits buttons;
    } cases[] = {
        {{0x4A}, BtnLeft},
        {{Vk::Left}, 0},
        {{Vk::Right}, BtnRight},
        {{0x4C, Vk::A}, BtnRight | BtnA},
    };
    for (const Case& c : cases) {
        // Keys reports down only the listed virtual keys and ignores the fake's keys bits.
        // host.input is 0, so no events are read.
        struct Keys : FakeConsole {
            std::vector<uint16_t> down;
            bool keyDown(uint16_t vk) override { return std::find(down.begin(), down.end(), vk) != down.end(); }
        } keys;
        keys.down = c.down;
        host.console = &keys;
        EXPECT_EQ(sampleInput(host, false).keys, c.buttons);
    }
}

TEST_F(ConsoleHostTest, OnlyTheFirstEightEventsAreExamined) {
    host.input = 10;
    // Eight Q events fill the examined window, so the Escape in ninth place is never seen, yet the
    // whole queue is still emptied.
    console.events.assign(8, KeyEvent{u'Q', 1});
    console.events.push_back({Vk::Escape, 1});
    FrameInput input = sampleInput(host, false);
    EXPECT_EQ(input.eventCount, 0);
    EXPECT_TRUE(console.events.empty());
}

TEST_F(ConsoleHostTest, NoInputHandleMeansPolledKeysOnly) {
    host.input = 0;
    console.events = {{Vk::Escape, 1}};
    EXPECT_EQ(sampleInput(host, false).eventCount, 0);
}

// The platform the frame loop sees: a close event asks the game to end, and
// without a high-resolution counter each frame waits with 10 ms sleeps.
TEST_F(ConsoleHostTest, ConsolePlatformQuitsOnCloseAndPacesWithoutACounter) {
    // No counter, so now() comes from the fake's tick count, which moves only in sleepMs.
    ConsolePlatform platform(console, bindings);
    console.hasCounter = false;
    ASSERT_TRUE(platform.open());
    EXPECT_FALSE(platform.sample(false).quit);
    ASSERT_NE(console.handler, nullptr);
    // Calls the handler that open registered, as the system would on a close.
    console.handler(ControlEvent::Close);
    EXPECT_TRUE(platform.sample(false).quit);
    LoopState loop;
    loop.lastFrameTime = platform.now();
    waitForFrame(platform, loop);
    // After one 10 ms sleep the tick count is short of a frame. After the second, at 20, it is
    // not.
    EXPECT_EQ(console.sleptMs, (std::vector<uint32_t>{10, 10})) << "until a whole frame has passed by the tick count";
    platform.close();
    EXPECT_EQ(console.calls.back(), "activateScreen 11");
}

// The console shows each frame's picture at the end of that frame: what the
// game's next step draws into its own picture, a frame sooner.
TEST_F(ConsoleHostTest, EachPresentCarriesItsOwnFramesPicture) {
    ConsolePlatform platform(console, bindings);
    auto session = std::make_unique<Session>();
    ASSERT_TRUE(startSession(*session, platform));
    // Seven patterns repeat every 7 ticks over 160 ticks, so the check covers steady, changing and
    // idle input.
    const uint8_t keys[] = {0, BtnLeft, BtnLeft, 0, BtnRight | BtnS, BtnDown, 0};
    for (int tick = 0; tick < 160; ++tick) {
        console.keys = keys[tick % 7];
        ASSERT_EQ(stepSession(*session, platform), RunEnd::Running);
        ASSERT_EQ(console.lastCells.size(), static_cast<size_t>(ScreenCells));
        // The copy is stepped with no buttons so the session's game itself is not advanced. Its
        // fresh cellBuffer must match what was just presented.
        Game next = *session->game;
        const ButtonBits none[2] = {0, 0};
        stepGame(next, none);
        ASSERT_EQ(std::memcmp(console.lastCells.data(), next.cellBuffer, sizeof next.cellBuffer), 0) << "tick " << tick;
    }
    platform.close();
}

}  // namespace
