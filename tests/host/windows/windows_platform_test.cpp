/*
 * Exercises the real WindowsPlatform. It checks how console input records become KeyEvents, how
 * the control routines hold an ending event until gameFinished, and that sleepUntil never wakes
 * early. When the tests run inside a real console, it also checks what openConsole, closeConsole
 * and present do to the screen buffer and input mode. Control tests register consoleControlHandler
 * through the platform in SetUp and remove it in TearDown, and they reset the global
 * consoleRunning flag before use. Console tests skip themselves when standard input is not a
 * console.
 */
#include "host/windows/windows_platform.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/windows/console_host.h"

namespace {

// A key record with repeat count 1 and every other field zeroed.
INPUT_RECORD keyRecord(WORD virtualKey, bool down) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
    record.Event.KeyEvent.wRepeatCount = 1;
    return record;
}

// A zeroed record of a non-key type, which the conversion must skip.
INPUT_RECORD otherRecord(WORD type) {
    INPUT_RECORD record{};
    record.EventType = type;
    return record;
}

TEST(WindowsKeyEvents, KeepsKeyRecordsOnlyBothDirectionsUpToTheRoom) {
    // Key records sit at positions 0, 2 and 5, with mouse, focus and buffer-size records between
    // them.
    const INPUT_RECORD records[] = {
        keyRecord(VK_ESCAPE, false), otherRecord(MOUSE_EVENT),   keyRecord(VK_F3, true),
        otherRecord(FOCUS_EVENT),    otherRecord(WINDOW_BUFFER_SIZE_EVENT), keyRecord('A', true),
    };
    struct Case {
        int count;
        int max;
        std::vector<uint16_t> keys;
    };
    // All six records with room for 8 keep 3 keys. Room for 2 stops after F3. Only the first two
    // records give Escape. Zero records give nothing.
    const Case cases[] = {
        {6, 8, {VK_ESCAPE, VK_F3, 'A'}},
        {6, 2, {VK_ESCAPE, VK_F3}},
        {2, 8, {VK_ESCAPE}},
        {0, 8, {}},
    };
    for (const Case& c : cases) {
        KeyEvent events[8] = {};
        const int n = keyEventsFromRecords(records, c.count, events, c.max);
        std::vector<uint16_t> keys;
        for (int i = 0; i < n; ++i) keys.push_back(events[i].virtualKey);
        EXPECT_EQ(keys, c.keys) << c.count << " records, room for " << c.max;
        // The first kept event is always the Escape release, so this checks that direction
        // survives.
        if (n > 0) {
            EXPECT_EQ(events[0].keyDown, 0) << "a key-up stays a key-up";
        }
    }
}

struct ControlTest : ::testing::Test {
    WindowsPlatform platform{std::nullopt};
    void SetUp() override {
        // consoleRunning is global and earlier tests may have cleared it.
        consoleRunning = 1;
        platform.setControlHandler(consoleControlHandler, true);
    }
    void TearDown() override { platform.setControlHandler(consoleControlHandler, false); }
};

TEST_F(ControlTest, EventsThatDoNotEndTheGameReturnAtOnce) {
    // Ctrl-C, Ctrl-Break and the other listed values return TRUE at once and leave the game
    // running.
    for (DWORD event : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}, DWORD{3}, DWORD{4}, DWORD{7}}) {
        EXPECT_EQ(windowsControlRoutine(event), TRUE) << event;
        EXPECT_EQ(consoleRunning, 1) << event;
    }
}

// Runs the routine on its own thread, as the system delivers control events, with the event read
// from the pointer passed in.
DWORD WINAPI deliverEvent(void* event) { return windowsControlRoutine(*static_cast<DWORD*>(event)); }

// The system ends the process when the routine returns: it holds on until the
// game has given the console back, and wakes a frame that waits for input.
TEST_F(ControlTest, EndingEventsWaitForTheGameToFinish) {
    struct Case {
        DWORD event;
        DWORD returned;  // FALSE lets the system's own handler run next
    };
    // A close returns TRUE, while logoff and shutdown return FALSE once released.
    for (Case c : {Case{CTRL_CLOSE_EVENT, TRUE}, Case{CTRL_LOGOFF_EVENT, FALSE}, Case{CTRL_SHUTDOWN_EVENT, FALSE}}) {
        // A fresh platform per case keeps one case's finish from releasing the next.
        WindowsPlatform fresh{std::nullopt};
        fresh.setControlHandler(consoleControlHandler, true);
        consoleRunning = 1;
        // A manual-reset event that is never signalled. Reading on it would block forever unless
        // the ending event wakes the read.
        HANDLE neverReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE thread = CreateThread(nullptr, 0, deliverEvent, &c.event, 0, nullptr);
        ASSERT_NE(thread, nullptr);

        KeyEvent events[8];
        // Returns 0 events because the control event wakes the waiting read, so a stepping frame
        // does not hang.
        EXPECT_EQ(fresh.readKeyEvents(reinterpret_cast<ConsoleHandle>(neverReady), events, 8), 0)
            << "a frame stepping waits no longer";
        EXPECT_EQ(consoleRunning, 0) << c.event;
        // After 50 ms the routine is still blocked, since the game has not finished.
        EXPECT_EQ(WaitForSingleObject(thread, 50), static_cast<DWORD>(WAIT_TIMEOUT)) << "returned before the finish";
        fresh.gameFinished();
        // gameFinished releases the routine, and 5 s bounds the wait.
        ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
        // 99 stays if the exit code cannot be read, so a failed read cannot pass as TRUE or FALSE.
        DWORD returned = 99;
        GetExitCodeThread(thread, &returned);
        EXPECT_EQ(returned, c.returned) << c.event;
        CloseHandle(thread);
        CloseHandle(neverReady);
        fresh.setControlHandler(consoleControlHandler, false);
    }
}

DWORD WINAPI deliverToFinishRoutine(void* event) { return windowsFinishRoutine(*static_cast<DWORD*>(event)); }

// After closeConsole a close still waits for the recording to be saved.
TEST_F(ControlTest, TheFinishRoutineHoldsACloseUntilTheEnd) {
    // A close is held by the finish routine until gameFinished, then returns FALSE.
    DWORD event = CTRL_CLOSE_EVENT;
    HANDLE thread = CreateThread(nullptr, 0, deliverToFinishRoutine, &event, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 50), static_cast<DWORD>(WAIT_TIMEOUT));
    platform.gameFinished();
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    DWORD returned = 99;
    GetExitCodeThread(thread, &returned);
    EXPECT_EQ(returned, static_cast<DWORD>(FALSE)) << "then the system's handler ends the process";
    CloseHandle(thread);
    // Ctrl-C returns FALSE here.
    EXPECT_EQ(windowsFinishRoutine(CTRL_C_EVENT), FALSE);
}

TEST_F(ControlTest, WithoutTheGameHandlerTheSystemDecides) {
    // With the game handler removed the routine returns FALSE and leaves consoleRunning alone.
    platform.setControlHandler(consoleControlHandler, false);
    EXPECT_EQ(windowsControlRoutine(CTRL_C_EVENT), FALSE);
    EXPECT_EQ(consoleRunning, 1);
}

TEST(WindowsTime, SleepUntilNeverWakesBeforeTheTarget) {
    WindowsPlatform platform{std::nullopt};
    int64_t frequency = 0;
    ASSERT_TRUE(platform.counterFrequency(frequency));
    // Targets run from 1 ms in the past to 17 ms ahead. Multiplying before dividing keeps small
    // offsets: at a frequency of 10,000,000, 300 us becomes 3000 counts.
    for (int64_t micros : {-1000, 0, 300, 2000, 17000}) {
        const int64_t target = platform.counter() + micros * frequency / 1'000'000;
        platform.sleepUntil(target);
        // A target already passed must return at once, still at or after it.
        EXPECT_GE(platform.counter(), target) << micros << " us";
    }
}

// The console's own calls, when the tests run in one (tools/windows-check runs
// them inside a pseudo-terminal under wine).
struct RealConsoleTest : ::testing::Test {
    WindowsPlatform platform{std::nullopt};
    KeyBindings bindings = defaultBindings();
    ConsoleHost host{};
    void SetUp() override {
        DWORD mode = 0;
        // GetConsoleMode fails when standard input is not a console, so the test is skipped rather
        // than failed.
        if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) GTEST_SKIP() << "not run in a console";
        host.console = &platform;
        host.bindings = &bindings;
    }

    // Reads the whole ScreenCols by ScreenRows region from the top-left, row by row, into one
    // vector.
    std::vector<CHAR_INFO> readScreen(ConsoleHandle screen) {
        std::vector<CHAR_INFO> cells(ScreenCols * ScreenRows);
        SMALL_RECT region{0, 0, ScreenCols - 1, ScreenRows - 1};
        EXPECT_TRUE(ReadConsoleOutputW(reinterpret_cast<HANDLE>(screen), cells.data(), COORD{ScreenCols, ScreenRows},
                                       COORD{0, 0}, &region));
        return cells;
    }
};

TEST_F(RealConsoleTest, OpenShowsABlankScreenOfItsOwnAndCloseGivesTheConsoleBack) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD before = 0;
    // The mode before open is the value closeConsole must restore.
    GetConsoleMode(input, &before);
    openConsole(host);
    ASSERT_NE(host.screen, 0u);
    // Open must make a screen of its own, distinct from the output it replaces.
    EXPECT_NE(host.screen, host.previousOutput);
    DWORD mode = 99;
    GetConsoleMode(input, &mode);
    EXPECT_EQ(mode, 0u) << "no line input, echo or processed keys while open";
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(host.screen), &info));
    EXPECT_EQ(info.dwSize.X, 80);
    EXPECT_EQ(info.dwSize.Y, 50);
    CONSOLE_CURSOR_INFO cursor{};
    ASSERT_TRUE(GetConsoleCursorInfo(reinterpret_cast<HANDLE>(host.screen), &cursor));
    EXPECT_FALSE(cursor.bVisible);
    int blank = 0;
    // A cell counts as blank only with a zero character and zero attributes, so every cell must be
    // both.
    for (const CHAR_INFO& cell : readScreen(host.screen)) blank += cell.Char.UnicodeChar == 0 && cell.Attributes == 0;
    EXPECT_EQ(blank, ScreenCols * ScreenRows);

    closeConsole(host);
    GetConsoleMode(input, &mode);
    EXPECT_EQ(mode, before) << "the input mode is given back";
}

TEST_F(RealConsoleTest, PresentShowsEveryCellUnchanged) {
    const ConsoleHandle screen = platform.createScreen();
    ASSERT_NE(screen, 0u);
    platform.setScreenSize(screen, ScreenCols, ScreenRows);
    std::vector<Cell> picture(ScreenCols * ScreenRows);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = Cell{static_cast<char16_t>(0x2500 + i % 160), static_cast<uint16_t>(i % 256)};
    picture[0] = Cell{u'\x2591', 3};
    ASSERT_TRUE(platform.present(screen, picture.data(), ScreenCols, ScreenRows));
    const std::vector<CHAR_INFO> shown = readScreen(screen);
    int same = 0;
    for (size_t i = 0; i < picture.size(); ++i)
        same += shown[i].Char.UnicodeChar == picture[i].ch && shown[i].Attributes == picture[i].attr;
    EXPECT_EQ(same, ScreenCols * ScreenRows);
    // This screen was never activated, so the test closes its handle itself.
    CloseHandle(reinterpret_cast<HANDLE>(screen));
}

}  // namespace
