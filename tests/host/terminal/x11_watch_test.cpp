#include "host/terminal/x11_watch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/keys.h"
#include "host/terminal/terminal_clock.h"
#include "host/terminal/terminal_keys.h"
#include "support/silent_x_server.h"

namespace {

using namespace std::chrono_literals;

// An X server of one shown window (22 under the root 10) that has the focus,
// whose answers the test can hold up or cut off.
constexpr XWindowId Root = 10, Ours = 22;
constexpr unsigned char LeftCode = 113;
std::atomic<bool> openStalls{false};    // XOpenDisplay never answers
std::atomic<bool> keymapStalls{false};  // XQueryKeymap never answers
std::atomic<bool> connectionBreaks{false};
std::atomic<bool> leftDown{false};
std::atomic<int> keymapQueries{0};
XLib::IOExitHandler exitHandler = nullptr;
void* exitData = nullptr;
int display;

void waitWhile(const std::atomic<bool>& stalled) {
    while (stalled) std::this_thread::sleep_for(1ms);
}
void* openDisplay(const char*) {
    waitWhile(openStalls);
    return &display;
}
int closeDisplay(void*) { return 0; }
unsigned char keysymToKeycode(void*, unsigned long keysym) { return keysym == 0xff51 ? LeftCode : 0; }
int queryKeymap(void*, char keys[32]) {
    waitWhile(keymapStalls);
    if (connectionBreaks && exitHandler != nullptr) {
        exitHandler(&display, exitData);
        return 0;
    }
    for (int i = 0; i < 32; ++i) keys[i] = 0;
    if (leftDown) keys[LeftCode / 8] = static_cast<char>(1 << (LeftCode % 8));
    ++keymapQueries;
    return 1;
}
int getInputFocus(void*, XWindowId* focus, int* revertTo) {
    *focus = Ours;
    *revertTo = 0;
    return 1;
}
int queryTree(void*, XWindowId window, XWindowId* root, XWindowId* parent, XWindowId** children, unsigned* count) {
    *root = Root;
    *parent = window == Ours ? Root : 0;
    *children = nullptr;
    *count = 0;
    return window == Ours || window == Root ? 1 : 0;
}
int freeData(void*) { return 1; }
XAtomId internAtom(void*, const char*, int) { return 0; }
int getWindowProperty(void*, XWindowId, XAtomId, long, long, int, XAtomId, XAtomId* type, int* format,
                      unsigned long* items, unsigned long* after, unsigned char** data) {
    *type = 0;
    *format = 0;
    *items = *after = 0;
    *data = nullptr;
    return 1;
}
XWindowId defaultRootWindow(void*) { return Root; }
int getWindowAttributes(void*, XWindowId, XWindowAttributesRecord* attributes) {
    *attributes = {};
    attributes->mapState = XIsViewable;
    return 1;
}
XLib::ErrorHandler setErrorHandler(XLib::ErrorHandler) { return nullptr; }
void setIOErrorExitHandler(void*, XLib::IOExitHandler handler, void* data) {
    exitHandler = handler;
    exitData = data;
}
int getAutoRepeatRate(void*, unsigned, unsigned* delayMs, unsigned* intervalMs) {
    *delayMs = 900;
    *intervalMs = 40;
    return 1;
}

bool openFake(XKeys& keys, const char** reason) {
    XLib lib{};
    lib.openDisplay = openDisplay;
    lib.closeDisplay = closeDisplay;
    lib.keysymToKeycode = keysymToKeycode;
    lib.queryKeymap = queryKeymap;
    lib.getInputFocus = getInputFocus;
    lib.queryTree = queryTree;
    lib.free = freeData;
    lib.internAtom = internAtom;
    lib.getWindowProperty = getWindowProperty;
    lib.defaultRootWindow = defaultRootWindow;
    lib.getWindowAttributes = getWindowAttributes;
    lib.setErrorHandler = setErrorHandler;
    lib.setIOErrorExitHandler = setIOErrorExitHandler;
    lib.getAutoRepeatRate = getAutoRepeatRate;
    return openXKeys(keys, lib, "22", reason);
}

int64_t msSince(int64_t start) { return (monotonicNs() - start) / 1'000'000; }

// Takes until the watcher's news satisfies `done` (a second at most).
template <typename Done>
bool takeUntil(XWatch& watch, Done done) {
    for (int i = 0; i < 1000; ++i) {
        takeXWatch(watch, monotonicNs());
        if (done()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

class XWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        openStalls = keymapStalls = connectionBreaks = leftDown = false;
        keymapQueries = 0;
    }
    void TearDown() override {
        stopXWatch(watch);
        openStalls = keymapStalls = false;  // a watcher left behind ends
        std::this_thread::sleep_for(20ms);
    }
    XWatch watch;
};

// The frames go on while the server stalls: each take returns at once, the
// snapshot goes stale (no keys read), and comes back when the server does.
TEST_F(XWatchTest, AStalledServerNeverHoldsAFrame) {
    startXWatch(watch, openFake);
    waitForXWatch(watch, monotonicNs() + 1'000'000'000);
    ASSERT_EQ(watch.phase, XWatchPhase::Open);
    EXPECT_EQ(watch.repeatDelayMs, 900);
    leftDown = true;
    ASSERT_TRUE(takeUntil(watch, [&] { return watch.fresh && xWatchKeyDown(watch, Vk::Left); }));

    keymapStalls = true;
    int64_t longestTakeMs = 0;
    const int64_t stalledAt = monotonicNs();
    for (int frame = 0; frame < 30; ++frame) {  // half a second of frames
        std::this_thread::sleep_for(16ms);
        const int64_t start = monotonicNs();
        takeXWatch(watch, start);
        longestTakeMs = std::max(longestTakeMs, msSince(start));
        if (start - stalledAt > XWatchStaleNs + 20'000'000) {
            EXPECT_FALSE(watch.fresh) << "frame " << frame;
            EXPECT_FALSE(xWatchKeyDown(watch, Vk::Left)) << "a stale keyboard is not read";
        }
    }
    std::printf("longest take while the server stalled: %lld ms\n", static_cast<long long>(longestTakeMs));
    EXPECT_LT(longestTakeMs, 20);
    keymapStalls = false;
    EXPECT_TRUE(takeUntil(watch, [&] { return watch.fresh && xWatchKeyDown(watch, Vk::Left); }));

    // Stopping a watcher stuck in the server does not wait for it.
    keymapStalls = true;
    std::this_thread::sleep_for(20ms);
    const int64_t stopping = monotonicNs();
    stopXWatch(watch);
    EXPECT_LT(msSince(stopping), 200);
    EXPECT_EQ(watch.phase, XWatchPhase::Off);
}

// A server that never answers the connection: the start waits its bound only.
TEST_F(XWatchTest, AServerThatNeverAnswersIsGivenUpAtTheBound) {
    openStalls = true;
    startXWatch(watch, openFake);
    const int64_t start = monotonicNs();
    waitForXWatch(watch, start + 100'000'000);
    EXPECT_EQ(watch.phase, XWatchPhase::Opening);
    EXPECT_GE(msSince(start), 99);
    EXPECT_LT(msSince(start), 300);
    takeXWatch(watch, monotonicNs());
    EXPECT_FALSE(watch.fresh);
}

// A tap between two frames, seen by a poll in between, is held for one frame.
TEST_F(XWatchTest, ATapBetweenTwoFramesIsHeldForOne) {
    startXWatch(watch, openFake);
    waitForXWatch(watch, monotonicNs() + 1'000'000'000);
    ASSERT_EQ(watch.phase, XWatchPhase::Open);
    ASSERT_TRUE(takeUntil(watch, [&] { return watch.fresh; }));
    leftDown = true;
    const int pressedAt = keymapQueries;
    while (keymapQueries < pressedAt + 2) std::this_thread::sleep_for(1ms);
    leftDown = false;
    const int releasedAt = keymapQueries;
    while (keymapQueries < releasedAt + 2) std::this_thread::sleep_for(1ms);
    takeXWatch(watch, monotonicNs());
    EXPECT_TRUE(xWatchKeyDown(watch, Vk::Left)) << "the tap is lost";
    takeXWatch(watch, monotonicNs());
    EXPECT_FALSE(xWatchKeyDown(watch, Vk::Left)) << "held longer than a frame";
}

// Through the terminal's keys: while the server stalls the frames take the
// guess's keys and say so; once the connection is lost the guess stays,
// with the server's repeat delay, and the terminal's keys still move.
TEST_F(XWatchTest, TheKeysFallBackToTheGuessAndSaySo) {
    auto keys = std::make_unique<TerminalKeys>();
    keys->source = KeySourceKind::X11;
    startXWatch(keys->x, openFake);
    waitForXWatch(keys->x, monotonicNs() + 1'000'000'000);
    ASSERT_EQ(keys->x.phase, XWatchPhase::Open);
    leftDown = true;
    const KeyBindings& bindings = defaultBindings();
    FrameInput input{};
    for (int i = 0; i < 1000 && input.keys != BtnLeft; ++i) {
        std::this_thread::sleep_for(1ms);
        takeFrameInput(*keys, bindings, input, monotonicNs());
    }
    EXPECT_EQ(input.keys, BtnLeft);
    EXPECT_EQ(keys->xFallback, nullptr);
    EXPECT_EQ(keys->held.repeatDelayNs, 900'000'000) << "the server's repeat delay";

    keymapStalls = true;
    std::this_thread::sleep_for(std::chrono::nanoseconds(XWatchStaleNs) + 30ms);
    // The terminal's own bytes for Right (no releases: the guess's window).
    noteKeyEvent(keys->held, DecodedEvent{DecodedKind::Key, KeyAction::Press, Vk::Right, false, false},
                 monotonicNs());
    takeFrameInput(*keys, bindings, input, monotonicNs());
    EXPECT_EQ(input.keys, BtnRight) << "the guess stands in";
    EXPECT_EQ(keys->source, KeySourceKind::X11);
    ASSERT_NE(keys->xFallback, nullptr);
    EXPECT_NE(std::string(keys->xFallback).find("does not answer"), std::string::npos);

    connectionBreaks = true;
    keymapStalls = false;
    for (int i = 0; i < 1000 && keys->source == KeySourceKind::X11; ++i) {
        std::this_thread::sleep_for(1ms);
        takeFrameInput(*keys, bindings, input, monotonicNs());
    }
    EXPECT_EQ(keys->source, KeySourceKind::Guess) << "a lost server leaves the guess";
    ASSERT_NE(keys->xFallback, nullptr);
    EXPECT_NE(std::string(keys->xFallback).find("gone"), std::string::npos);
    noteKeyEvent(keys->held, DecodedEvent{DecodedKind::Key, KeyAction::Press, Vk::Left, false, false},
                 monotonicNs());
    takeFrameInput(*keys, bindings, input, monotonicNs());
    EXPECT_EQ(input.keys & BtnLeft, BtnLeft) << "movement keys still move";
    stopXWatch(keys->x);
}

// The real libX11 against a server that accepts the connection and never
// answers: the start waits its bound and no longer, the watcher is left behind.
TEST(XWatchSystem, ASilentServerHoldsOnlyTheWatcher) {
    const int number = 4000 + static_cast<int>(getpid() % 1000);
    const int server = kovatest::listenSilentXServer(number);
    ASSERT_GE(server, 0);
    const char* oldDisplay = std::getenv("DISPLAY");
    const std::string saved = oldDisplay != nullptr ? oldDisplay : "";
    setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
    setenv("WINDOWID", "12345", 1);
    XWatch watch;
    const int64_t start = monotonicNs();
    startXWatch(watch, openSystemXKeys);
    waitForXWatch(watch, start + 200'000'000);
    const int64_t waitedMs = msSince(start);
    EXPECT_EQ(watch.phase, XWatchPhase::Opening) << (watch.reason != nullptr ? watch.reason : "");
    EXPECT_LT(waitedMs, 300);
    const int64_t stopping = monotonicNs();
    stopXWatch(watch);
    EXPECT_LT(msSince(stopping), 200);
    std::printf("silent server: start waited %lld ms\n", static_cast<long long>(waitedMs));
    unsetenv("WINDOWID");
    if (oldDisplay != nullptr) setenv("DISPLAY", saved.c_str(), 1);
    else unsetenv("DISPLAY");
    close(server);  // the watcher's connection is refused now, and it ends
}

}  // namespace
