#include "host/terminal/x11_keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "game/player.h"
#include "host/bindings.h"
#include "host/keys.h"

namespace {

// An X server that exists only in this test: a window tree, a focus, a
// pointer, the window manager's active window and the keyboard.
//   root 10 ─┬─ frame 20 ── toplevel 21 ── ours 22 ── child 23
//            └─ frame 30 ── toplevel 31 (another program)
constexpr XWindowId Root = 10, Frame = 20, Toplevel = 21, Ours = 22, Child = 23, OtherFrame = 30, Other = 31;
constexpr XAtomId ActiveAtom = 300;
constexpr unsigned char LeftCode = 113, ReturnCode = 36, KeypadEnterCode = 104, ACode = 38, JCode = 44;

struct FakeServer {
    std::map<XWindowId, XWindowId> parent;
    XWindowId focus;
    XWindowId pointerTop;  // the toplevel frame under the pointer
    bool haveActiveAtom;
    XWindowId active;      // 0: the property is not set
    char keymap[32];
    int keymapQueries;
    bool displayOpens;
    bool breakOnKeymap;    // the connection drops during XQueryKeymap
    void* exitData;
    XLib::IOExitHandler exitHandler;
};
FakeServer server;
int fakeDisplay;

void* openDisplay(const char*) { return server.displayOpens ? &fakeDisplay : nullptr; }
int closeDisplay(void*) { return 0; }
unsigned char keysymToKeycode(void*, unsigned long keysym) {
    switch (keysym) {
        case 0xff51: return LeftCode;
        case 0xff0d: return ReturnCode;
        case 0xff8d: return KeypadEnterCode;
        case 0x61: return ACode;
        case 0x6a: return JCode;
        default: return 0;  // no such key on this keyboard
    }
}
int queryKeymap(void*, char keys[32]) {
    ++server.keymapQueries;
    if (server.breakOnKeymap && server.exitHandler != nullptr) {
        server.exitHandler(&fakeDisplay, server.exitData);
        return 0;
    }
    for (int i = 0; i < 32; ++i) keys[i] = server.keymap[i];
    return 1;
}
int getInputFocus(void*, XWindowId* focus, int* revertTo) {
    *focus = server.focus;
    *revertTo = 0;
    return 1;
}
int queryTree(void*, XWindowId window, XWindowId* root, XWindowId* parent, XWindowId** children, unsigned* count) {
    *children = nullptr;
    *count = 0;
    *root = Root;
    if (window == Root) {
        *parent = 0;
        return 1;
    }
    auto it = server.parent.find(window);
    if (it == server.parent.end()) return 0;  // BadWindow
    *parent = it->second;
    return 1;
}
int queryPointer(void*, XWindowId window, XWindowId* root, XWindowId* child, int*, int*, int*, int*, unsigned*) {
    *root = Root;
    *child = 0;
    if (window == Root) *child = server.pointerTop;
    else
        for (const auto& [w, p] : server.parent)
            if (p == window) *child = w;
    return 1;
}
int freeData(void*) { return 1; }
XAtomId internAtom(void*, const char*, int) { return server.haveActiveAtom ? ActiveAtom : 0; }
unsigned long activeValue;
int getWindowProperty(void*, XWindowId window, XAtomId property, long, long, int, XAtomId, XAtomId* type, int* format,
                      unsigned long* items, unsigned long* after, unsigned char** data) {
    *type = 0;
    *format = 0;
    *items = 0;
    *after = 0;
    *data = nullptr;
    if (window != Root || property != ActiveAtom || server.active == 0) return 0;
    activeValue = server.active;
    *type = 33;
    *format = 32;
    *items = 1;
    *data = reinterpret_cast<unsigned char*>(&activeValue);
    return 0;
}
XWindowId defaultRootWindow(void*) { return Root; }
XLib::ErrorHandler setErrorHandler(XLib::ErrorHandler) { return nullptr; }
void setIOErrorExitHandler(void*, XLib::IOExitHandler handler, void* data) {
    server.exitHandler = handler;
    server.exitData = data;
}
int getAutoRepeatRate(void*, unsigned, unsigned* delayMs, unsigned* intervalMs) {
    *delayMs = 660;
    *intervalMs = 40;
    return 1;
}

XLib fakeLib() {
    XLib lib{};
    lib.openDisplay = openDisplay;
    lib.closeDisplay = closeDisplay;
    lib.keysymToKeycode = keysymToKeycode;
    lib.queryKeymap = queryKeymap;
    lib.getInputFocus = getInputFocus;
    lib.queryTree = queryTree;
    lib.queryPointer = queryPointer;
    lib.free = freeData;
    lib.internAtom = internAtom;
    lib.getWindowProperty = getWindowProperty;
    lib.defaultRootWindow = defaultRootWindow;
    lib.setErrorHandler = setErrorHandler;
    lib.setIOErrorExitHandler = setIOErrorExitHandler;
    lib.getAutoRepeatRate = getAutoRepeatRate;
    return lib;
}

void press(unsigned char code) { server.keymap[code / 8] = static_cast<char>(server.keymap[code / 8] | (1 << (code % 8))); }

// One frame's poll, through the bindings as the platform reads it.
struct Polled {
    bool focused;
    ButtonBits held;
};
Polled poll(XKeys& keys, const KeyBindings& bindings = defaultBindings()) {
    const bool focused = pollXKeys(keys);
    return {focused, buttonsDown(bindings, [&](uint16_t key) { return xKeyDown(keys, key); })};
}

class XKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = FakeServer{};
        server.parent = {{Frame, Root}, {Toplevel, Frame}, {Ours, Toplevel}, {Child, Ours}, {OtherFrame, Root},
                         {Other, OtherFrame}};
        server.displayOpens = true;
        press(LeftCode);
        press(ACode);
    }
    void TearDown() override { closeXKeys(keys); }
    XKeys keys{};
    const char* reason = "";
};

TEST_F(XKeysTest, ReadsKeysOnlyWhileOurWindowHasTheFocus) {
    const struct {
        const char* what;
        XWindowId focus;
        XWindowId pointerTop;  // for PointerRoot
        bool atom;
        XWindowId active;
        bool focused;
    } cases[] = {
        {"focus on our window", Ours, 0, false, 0, true},
        {"focus on its toplevel", Toplevel, 0, false, 0, true},
        {"focus on the window manager's frame", Frame, 0, false, 0, true},
        {"focus on a child of ours", Child, 0, false, 0, true},
        {"focus on another program", Other, 0, false, 0, false},
        {"focus on the root window", Root, 0, false, 0, false},
        {"no focus", 0, 0, false, 0, false},
        {"focus on a window that is gone", 99, 0, false, 0, false},
        {"focus follows the pointer, over us", 1, Frame, false, 0, true},
        {"focus follows the pointer, over another", 1, OtherFrame, false, 0, false},
        {"focus follows the pointer, over the root", 1, 0, false, 0, false},
        {"active window ours", Ours, 0, true, Frame, true},
        {"active window property not set", Ours, 0, true, 0, true},
        {"active window another program's", Ours, 0, true, OtherFrame, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.focus = c.focus;
        server.pointerTop = c.pointerTop;
        server.haveActiveAtom = c.atom;
        server.active = c.active;
        server.keymapQueries = 0;
        ASSERT_TRUE(openXKeys(keys, fakeLib(), "22", &reason)) << reason;
        Polled sample{};
        sample = poll(keys);
        EXPECT_EQ(sample.focused, c.focused);
        EXPECT_EQ(sample.held, c.focused ? BtnLeft | BtnA : 0);
        EXPECT_EQ(server.keymapQueries, c.focused ? 1 : 0) << "the keyboard is read only when focused";
        closeXKeys(keys);
    }
}

TEST_F(XKeysTest, FollowsTheFocusFromPollToPoll) {
    server.focus = Ours;
    ASSERT_TRUE(openXKeys(keys, fakeLib(), "0x16", &reason)) << reason;  // hexadecimal works too
    Polled sample{};
    const XWindowId focusPerPoll[] = {Ours, Ours, Other, Other, Frame, 0, Child};
    const bool expected[] = {true, true, false, false, true, false, true};
    for (size_t i = 0; i < std::size(focusPerPoll); ++i) {
        server.focus = focusPerPoll[i];
        sample = poll(keys);
        EXPECT_EQ(sample.focused, expected[i]) << "poll " << i;
    }
    // Reparented under another frame while the focus stays put: seen within a second.
    server.focus = Frame;
    sample = poll(keys);
    ASSERT_TRUE(sample.focused);
    server.parent[Toplevel] = OtherFrame;
    int polls = 0;
    while (sample.focused && polls < 120) {
        sample = poll(keys);
        ++polls;
    }
    EXPECT_FALSE(sample.focused);
    EXPECT_LE(polls, 61);
}

TEST_F(XKeysTest, MapsEveryGameKeyItsKeyboardHas) {
    server.focus = Ours;
    ASSERT_TRUE(openXKeys(keys, fakeLib(), "22", &reason));
    EXPECT_EQ(keys.repeatDelayMs, 660);
    EXPECT_EQ(keys.repeatIntervalMs, 40);
    server.keymap[LeftCode / 8] = 0;
    server.keymap[ACode / 8] = 0;
    press(KeypadEnterCode);  // either Enter key is Enter
    Polled sample{};
    sample = poll(keys);
    EXPECT_EQ(sample.held, BtnEnter);
    // Keys rebound in kova.conf are read as bound: J for left.
    KeyBindings bindings = defaultBindings();
    std::string error;
    ASSERT_TRUE(parseBindings("left = J\n", "kova.conf", bindings, error)) << error;
    press(JCode);
    EXPECT_EQ(poll(keys, bindings).held, BtnEnter | BtnLeft);
    EXPECT_EQ(poll(keys).held, BtnEnter) << "J is no key of the default bindings";
    // A keycode's bit at the edges of the 32-byte map.
    keys.keycodes[Vk::Return][1] = 0;
    keys.keycodes[Vk::Return][0] = 8;
    keys.keycodes[Vk::D][0] = 255;
    for (char& byte : server.keymap) byte = 0;
    server.keymap[31] = static_cast<char>(0x80);
    EXPECT_EQ(poll(keys).held, BtnD);
    server.keymap[1] = 1;
    EXPECT_EQ(poll(keys).held, BtnEnter | BtnD);
}

// Every key kova.conf can name has an X keysym.
TEST(XKeysNames, EveryBindableKeyHasAKeysym) {
    const char* names[] = {"Left", "Right", "Up", "Down", "Enter", "Space", "Tab", "Backspace", "Insert", "Delete",
                           "Home", "End", "PageUp", "PageDown", ";", "Equals", "Comma", "-", ".", "/", "`", "[", "\\", "]",
                           "'", "a", "Z", "0", "9", "F1", "F12"};
    for (const char* name : names) {
        const uint16_t key = keyCodeOf(name);
        ASSERT_NE(key, 0) << name;
        unsigned long keysyms[2];
        keysymsOfVirtualKey(key, keysyms);
        EXPECT_NE(keysyms[0], 0u) << name;
    }
    unsigned long keysyms[2];
    keysymsOfVirtualKey('A', keysyms);
    EXPECT_EQ(keysyms[0], 0x61u) << "letters are their lower-case keysym";
    keysymsOfVirtualKey(Vk::F3, keysyms);
    EXPECT_EQ(keysyms[0], 0xffc0u);
}

TEST_F(XKeysTest, IsNotAvailableWithoutAWindowOrADisplay) {
    const struct {
        const char* what;
        const char* windowId;
        bool displayOpens;
        const char* reason;
    } cases[] = {
        {"no WINDOWID", nullptr, true, "WINDOWID does not name the terminal's window"},
        {"empty WINDOWID", "", true, "WINDOWID does not name the terminal's window"},
        {"WINDOWID not a number", "22x", true, "WINDOWID does not name the terminal's window"},
        {"no display", "22", false, "no X display"},
        {"a window of another display", "4711", true, "WINDOWID is not a window on this display"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.displayOpens = c.displayOpens;
        EXPECT_FALSE(openXKeys(keys, fakeLib(), c.windowId, &reason));
        EXPECT_STREQ(reason, c.reason);
        EXPECT_EQ(keys.display, nullptr);
    }
}

TEST_F(XKeysTest, ALostConnectionTurnsTheSourceOff) {
    server.focus = Ours;
    ASSERT_TRUE(openXKeys(keys, fakeLib(), "22", &reason));
    server.breakOnKeymap = true;
    Polled sample{};
    sample = poll(keys);
    EXPECT_FALSE(sample.focused);
    EXPECT_EQ(sample.held, 0);
    server.breakOnKeymap = false;
    sample = poll(keys);
    EXPECT_FALSE(sample.focused);
    EXPECT_EQ(server.keymapQueries, 1) << "nothing is asked of a lost connection";
}

// The real libX11 without a display: the game starts as if there were no X.
TEST(XKeysSystem, WithoutADisplayItIsSimplyNotAvailable) {
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    setenv("WINDOWID", "12345", 1);
    XKeys keys{};
    const char* reason = "";
    EXPECT_FALSE(openSystemXKeys(keys, &reason));
    EXPECT_STREQ(reason, "no X display");
    unsetenv("WINDOWID");
    EXPECT_FALSE(openSystemXKeys(keys, &reason));
    EXPECT_STREQ(reason, "WINDOWID is not set");
    if (display) setenv("DISPLAY", saved.c_str(), 1);
    XLib lib{};
    EXPECT_FALSE(loadXLib(lib, "libX11-that-is-not-there.so.6"));
    EXPECT_EQ(lib.openDisplay, nullptr);
}

}  // namespace
