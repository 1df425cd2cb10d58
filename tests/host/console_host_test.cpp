/*
 * Tests the console host against a fake platform that logs each call it receives as a string.
 * Opening must issue its calls in one fixed order and fill in the host's fields. Closing must hand
 * the console back. The control handler must map each event code to a return value and a value of
 * the global running flag. SetUp resets the global game and points the host at the fake before
 * each test, so CellBuffer and running start fresh.
 */
#include "host/console_host.h"

#include <gtest/gtest.h>

#include "game/globals.h"
#include "support/fake_platform.h"

using kovatest::FakePlatform;

namespace {

struct ConsoleHostTest : ::testing::Test {
    FakePlatform platform;
    ConsoleHost host{};
    void SetUp() override {
        resetGame();
        host.platform = &platform;
    }
};

TEST_F(ConsoleHostTest, OpenTakesOverTheConsoleInOrder) {
    // Mask 12 is binary 1100, processors 2 and 3, so the pinned mask must be bit 2 alone, value 4.
    platform.affinity = 12;
    // A cell is dirtied before opening so the test can show that the first present clears the
    // buffer.
    CellBuffer[7] = Cell{u'x', 0x1F};
    openConsole(host);
    const std::vector<std::string> expected = {
        "setTitle", "processAffinityMask", "pinThread", "counterFrequency", "standardOutput", "standardInput",
        "inputMode", "setInputMode 10 0", "createScreen", "setScreenSize 80x50", "setCursor 100 hidden",
        "setOutputMode 0", "present 12 80x50", "activateScreen 12", "setWindow 0,0,79,49", "addControlHandler",
        "setWindowedMode",
    };
    EXPECT_EQ(platform.calls, expected);
    EXPECT_EQ(platform.pinnedMask, 4u) << "lowest processor of mask 12 is processor 2";
    EXPECT_EQ(CellBuffer[7].ch, 0) << "the first present shows a zeroed buffer";
    EXPECT_EQ(host.hasPerfCounter, 1);
    // 0x1F7 is 503 in decimal, the mode that closeConsole writes back in CloseGivesTheConsoleBack.
    EXPECT_EQ(host.savedInputMode, 0x1F7u);
    EXPECT_EQ(host.lastFrameTime, 0);
    EXPECT_EQ(running, 1);
    presentFrame(host);
    EXPECT_EQ(host.screenSize.X, 80) << "the present puts the size back after the display-mode request";
    EXPECT_EQ(host.screenSize.Y, 50);
}

TEST_F(ConsoleHostTest, NoAffinityNoPinAndNoCounter) {
    platform.affinity = 0;
    platform.hasCounter = false;
    openConsole(host);
    EXPECT_EQ(std::count(platform.calls.begin(), platform.calls.end(), "pinThread"), 0);
    EXPECT_EQ(host.hasPerfCounter, 0);
}

TEST_F(ConsoleHostTest, CloseGivesTheConsoleBack) {
    openConsole(host);
    // The log is cleared so that only the calls made by closeConsole are compared.
    platform.calls.clear();
    closeConsole(host);
    // The handler is removed first, then the saved input mode 503 is restored, then screen 11 is
    // activated instead of the screen 12 created at open.
    const std::vector<std::string> expected = {"removeControlHandler", "setInputMode 10 503", "activateScreen 11"};
    EXPECT_EQ(platform.calls, expected);
}

TEST(ControlHandler, EventsAndResults) {
    const struct {
        uint32_t event;
        int result;
        uint8_t runningAfter;
    } cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 1, 0}, {3, 1, 1}, {4, 1, 1}, {5, 0, 0}, {6, 0, 0}, {99, 1, 1}};
    for (auto c : cases) {
        // Each case resets the global, because the handler may have cleared it in the case before.
        running = 1;
        EXPECT_EQ(consoleControlHandler(c.event), c.result) << c.event;
        EXPECT_EQ(running, c.runningAfter) << c.event;
    }
}

}  // namespace
