/*
 * Runs the X11 key source against a fake X server held in memory: plain functions read and change
 * one global FakeServer, and fakeLib hands them to openXKeys and openXKeysOfProcesses as an XLib
 * table. Each fixture test starts from the window tree that SetUp builds. It sets the focus,
 * properties and keymap bits, then opens the source, polls it through the key bindings and checks
 * the focus flag, the held buttons and how often the keyboard was read. Other tests cover the
 * keysyms of bindable key names, parent process lookup from stat lines, and loading the real
 * library without a display.
 */
#include "host/terminal/x11_keys.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/state/player.h"
#include "host/bindings.h"
#include "host/keys.h"
#include "host/terminal/process_tree.h"

namespace {

// An X server that exists only in this test: a window tree, a focus, a
// pointer, the window manager's active window and the keyboard.
//   root 10 ─┬─ frame 20 ── toplevel 21 ── ours 22 ── child 23
//            ├─ frame 30 ── toplevel 31 (another program)
//            └─ leaders 40, 41: unmapped (a toolkit's group leaders)
constexpr XWindowId Root = 10, Frame = 20, Toplevel = 21, Ours = 22, Child = 23, OtherFrame = 30, Other = 31,
                    Leader = 40, OtherLeader = 41;
// Only the two names in internAtom can be interned; any other name fails the test. The host lookup
// that the process tests rely on therefore reaches getWindowProperty with ClientMachineAtom
// without interning it.
constexpr XAtomId ActiveAtom = 300, PidAtom = 301, ClientMachineAtom = 36;
// The codes land in different bytes of the keymap. press sets bit code%8 of byte code/8, so 113
// sets bit 1 of byte 14 and 38 sets bit 6 of byte 4.
constexpr unsigned char LeftCode = 113, ReturnCode = 36, KeypadEnterCode = 104, ACode = 38, JCode = 44;

// The fake functions take no context, so they all share this one global. SetUp rebuilds it from a
// value-initialised FakeServer, so every flag starts false and every count starts at zero.
struct FakeServer {
    // Maps each window except Root to its parent. queryTree and getWindowAttributes treat a window
    // missing here as nonexistent.
    std::map<XWindowId, XWindowId> parent;
    // getWindowAttributes reports a window in this set as unmapped, and reports its descendants as
    // mapped but not viewable.
    std::set<XWindowId> unmapped;
    XWindowId focus;
    XWindowId pointerTop;  // the toplevel frame under the pointer
    bool haveActiveAtom;
    XWindowId active;      // 0: the property is not set
    bool havePidAtom;
    std::map<XWindowId, long> pid;          // _NET_WM_PID
    std::map<XWindowId, std::string> host;  // WM_CLIENT_MACHINE
    // One bit per keycode, 256 in all, laid out as queryKeymap returns them.
    char keymap[32];
    // Counts queryKeymap calls, so tests can check that the keyboard is never read while unfocused
    // or after the connection is lost.
    int keymapQueries;
    bool displayOpens;
    bool breakOnKeymap;    // the connection drops during XQueryKeymap
    int showAfterQueries;  // > 0: the window manager shows the unmapped windows after that many attribute queries
    // Stored by setIOErrorExitHandler. queryKeymap calls the handler to act out a dropped
    // connection.
    void* exitData;
    XLib::IOExitHandler exitHandler;
};
FakeServer server;
// Only its address is used, as the display handle.
int fakeDisplay;

// A null return acts out a missing X display.
void* openDisplay(const char*) { return server.displayOpens ? &fakeDisplay : nullptr; }
int closeDisplay(void*) { return 0; }
// Unknown keysyms give 0, the answer for a key that this keyboard lacks.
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
// When breakOnKeymap is set, this calls the exit handler registered by the code under test and
// returns without filling keys. If no handler is registered, the keymap is answered normally.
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
// A global, so the children pointer that queryTree returns stays valid until the next call.
// freeData frees nothing.
std::vector<XWindowId> childList;  // the last answer's children (freeing is a no-op)
// Answers from the parent map: Root has parent 0, and an unknown window fails. Children come out
// in ascending id order because std::map is ordered.
int queryTree(void*, XWindowId window, XWindowId* root, XWindowId* parent, XWindowId** children, unsigned* count) {
    *children = nullptr;
    *count = 0;
    *root = Root;
    if (window == Root) *parent = 0;
    else {
        auto it = server.parent.find(window);
        if (it == server.parent.end()) return 0;  // BadWindow
        *parent = it->second;
    }
    childList.clear();
    for (const auto& [w, p] : server.parent)
        if (p == window) childList.push_back(w);
    *children = childList.empty() ? nullptr : childList.data();
    *count = static_cast<unsigned>(childList.size());
    return 1;
}
// From Root, the child under the pointer is pointerTop. From any other window it is the last child
// in map order, so a walk from Frame 20 goes to 21, then 22, then 23, and then ends.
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
// The test fails if the source asks for an atom to be created. A missing atom is answered with 0,
// as haveActiveAtom and havePidAtom direct.
XAtomId internAtom(void*, const char* name, int onlyIfExists) {
    EXPECT_EQ(onlyIfExists, 1) << "no atom is made for nothing";
    if (std::strcmp(name, "_NET_ACTIVE_WINDOW") == 0) return server.haveActiveAtom ? ActiveAtom : 0;
    if (std::strcmp(name, "_NET_WM_PID") == 0) return server.havePidAtom ? PidAtom : 0;
    ADD_FAILURE() << "unexpected atom " << name;
    return 0;
}
// The property values live in globals so that the data pointers stay valid after getWindowProperty
// returns.
unsigned long activeValue;
long pidValue;
std::string hostValue;
// Always returns 0. A missing property is signalled by type 0, zero items and null data, and the
// lookup tries the pid, then the host, then the active window.
int getWindowProperty(void*, XWindowId window, XAtomId property, long, long, int, XAtomId, XAtomId* type, int* format,
                      unsigned long* items, unsigned long* after, unsigned char** data) {
    *type = 0;
    *format = 0;
    *items = 0;
    *after = 0;
    *data = nullptr;
    if (property == PidAtom && server.pid.count(window) != 0) {
        pidValue = server.pid[window];
        *type = 6;  // CARDINAL
        *format = 32;
        *items = 1;
        *data = reinterpret_cast<unsigned char*>(&pidValue);
        return 0;
    }
    if (property == ClientMachineAtom && server.host.count(window) != 0) {
        hostValue = server.host[window];
        *type = 31;  // STRING
        *format = 8;
        *items = hostValue.size();
        *data = reinterpret_cast<unsigned char*>(hostValue.data());
        return 0;
    }
    // The active window is answered only on Root, and only while set to a nonzero window.
    if (window != Root || property != ActiveAtom || server.active == 0) return 0;
    activeValue = server.active;
    *type = 33;
    *format = 32;
    *items = 1;
    *data = reinterpret_cast<unsigned char*>(&activeValue);
    return 0;
}
XWindowId defaultRootWindow(void*) { return Root; }
// With showAfterQueries at 4, the fourth call clears the unmapped set before it answers. An open
// that gives up after fewer queries would then see the window as hidden.
int getWindowAttributes(void*, XWindowId window, XWindowAttributesRecord* attributes) {
    if (server.showAfterQueries > 0 && --server.showAfterQueries == 0) server.unmapped.clear();
    *attributes = {};
    attributes->mapState = XIsViewable;
    // Walks from the window up to Root and stops at the first unmapped window. Child 23 under an
    // unmapped Ours 22 gives 1, Leader 40 itself gives 0, and a window with no entry in parent
    // fails the call.
    for (XWindowId w = window; w != Root; w = server.parent[w]) {
        if (server.parent.count(w) == 0) return 0;  // BadWindow
        if (server.unmapped.count(w) != 0) {
            attributes->mapState = w == window ? 0 : 1;
            break;
        }
    }
    return 1;
}
// Returns null as the previous handler, so there is nothing to restore.
XLib::ErrorHandler setErrorHandler(XLib::ErrorHandler) { return nullptr; }
void setIOErrorExitHandler(void*, XLib::IOExitHandler handler, void* data) {
    server.exitHandler = handler;
    server.exitData = data;
}
// Fixed values that the tests expect to find copied into XKeys when it is opened.
int getAutoRepeatRate(void*, unsigned, unsigned* delayMs, unsigned* intervalMs) {
    *delayMs = 660;
    *intervalMs = 40;
    return 1;
}

// Entries not set here stay null from the value-initialised XLib.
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
    lib.getWindowAttributes = getWindowAttributes;
    lib.setErrorHandler = setErrorHandler;
    lib.setIOErrorExitHandler = setIOErrorExitHandler;
    lib.getAutoRepeatRate = getAutoRepeatRate;
    return lib;
}

// ORs into the byte so that several keys can be held at once. 113 sets bit 1 of byte 14.
void press(unsigned char code) { server.keymap[code / 8] = static_cast<char>(server.keymap[code / 8] | (1 << (code % 8))); }

// One frame's poll, through the bindings as the platform reads it.
struct Polled {
    bool focused;
    ButtonBits held;
};
// pollXKeys runs first and refreshes the focus and keymap, and xKeyDown then reads that state for
// each bound key. held is therefore 0 whenever focused is false.
Polled poll(XKeys& keys, const KeyBindings& bindings = defaultBindings()) {
    const bool focused = pollXKeys(keys);
    return {focused, buttonsDown(bindings, [&](uint16_t key) { return xKeyDown(keys, key); })};
}

class XKeysTest : public ::testing::Test {
protected:
    // Builds the tree from the diagram with both leaders unmapped, and holds Left and A, so every
    // focused poll sees BtnLeft | BtnA. haveActiveAtom stays false unless a case sets it.
    void SetUp() override {
        server = FakeServer{};
        server.parent = {{Frame, Root}, {Toplevel, Frame}, {Ours, Toplevel}, {Child, Ours}, {OtherFrame, Root},
                         {Other, OtherFrame}, {Leader, Root}, {OtherLeader, Root}};
        server.unmapped = {Leader, OtherLeader};
        server.displayOpens = true;
        server.havePidAtom = true;
        press(LeftCode);
        press(ACode);
    }
    // Tests also close keys themselves inside their loops, so this second close is expected to do
    // no harm.
    void TearDown() override { closeXKeys(keys); }
    XKeys keys{};
    // The open functions point this at a fixed message when they fail.
    const char* reason = "";
};

TEST_F(XKeysTest, ReadsKeysOnlyWhileOurWindowHasTheFocus) {
    const struct {
        const char* what;
        XWindowId focus;
        // A focus of 1 stands for PointerRoot in these cases, and pointerTop picks the frame under
        // the pointer.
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
        // Each case opens the source afresh with the same window, 22, and closes it at the end of
        // the loop.
        ASSERT_TRUE(openXKeys(keys, fakeLib(), "22", &reason)) << reason;
        Polled sample{};
        sample = poll(keys);
        EXPECT_EQ(sample.focused, c.focused);
        EXPECT_EQ(sample.held, c.focused ? BtnLeft | BtnA : 0);
        // The keyboard must not be queried at all when the focus is elsewhere, not merely ignored.
        EXPECT_EQ(server.keymapQueries, c.focused ? 1 : 0) << "the keyboard is read only when focused";
        closeXKeys(keys);
    }
}

TEST_F(XKeysTest, FollowsTheFocusFromPollToPoll) {
    server.focus = Ours;
    // 0x16 is 22, the same window.
    ASSERT_TRUE(openXKeys(keys, fakeLib(), "0x16", &reason)) << reason;  // hexadecimal works too
    Polled sample{};
    // Frame counts as ours because it is an ancestor of 22, Child because it is a descendant, and
    // 0 is no focus.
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
    // Moving Toplevel under OtherFrame leaves Frame with no path down to Ours. The focus then
    // stops counting without any change of the focus itself.
    server.parent[Toplevel] = OtherFrame;
    int polls = 0;
    while (sample.focused && polls < 120) {
        sample = poll(keys);
        ++polls;
    }
    EXPECT_FALSE(sample.focused);
    // The source may re-read the tree only from time to time, so it is given up to 61 polls to
    // notice.
    EXPECT_LE(polls, 61);
}

TEST_F(XKeysTest, MapsEveryGameKeyItsKeyboardHas) {
    server.focus = Ours;
    ASSERT_TRUE(openXKeys(keys, fakeLib(), "22", &reason));
    // The repeat rate is read when the source is opened, before any poll.
    EXPECT_EQ(keys.repeatDelayMs, 660);
    EXPECT_EQ(keys.repeatIntervalMs, 40);
    server.keymap[LeftCode / 8] = 0;
    server.keymap[ACode / 8] = 0;
    // KeypadEnterCode is the second keysym of Enter, so it sets BtnEnter alone once Left and A are
    // released.
    press(KeypadEnterCode);  // either Enter key is Enter
    Polled sample{};
    sample = poll(keys);
    EXPECT_EQ(sample.held, BtnEnter);
    // Keys rebound in kova.conf are read as bound: J for left.
    KeyBindings bindings = defaultBindings();
    std::string error;
    // Rebinding left to J leaves Left unbound in these bindings. Only J then gives BtnLeft.
    ASSERT_TRUE(parseBindings("left = J\n", "kova.conf", bindings, error)) << error;
    press(JCode);
    EXPECT_EQ(poll(keys, bindings).held, BtnEnter | BtnLeft);
    EXPECT_EQ(poll(keys).held, BtnEnter) << "J is no key of the default bindings";
    // A keycode's bit at the edges of the 32-byte map.
    keys.keycodes[Vk::Return][1] = 0;
    keys.keycodes[Vk::Return][0] = 8;
    keys.keycodes[Vk::D][0] = 255;
    for (char& byte : server.keymap) byte = 0;
    // 0x80 is bit 7 of the last byte, keycode 255.
    server.keymap[31] = static_cast<char>(0x80);
    EXPECT_EQ(poll(keys).held, BtnD);
    // Bit 0 of byte 1 is keycode 8, now Return's only code.
    server.keymap[1] = 1;
    EXPECT_EQ(poll(keys).held, BtnEnter | BtnD);
}

// Every key kova.conf can name has an X keysym.
TEST(XKeysNames, EveryBindableKeyHasAKeysym) {
    const char* names[] = {"Left", "Right", "Up", "Down", "Enter", "Space", "Tab", "Backspace", "Insert", "Delete",
                           "Home", "End", "PageUp", "PageDown", ";", "Equals", "Comma", "-", ".", "/", "`", "[", "\\", "]",
                           "'", "a", "Z", "0", "9", "F1", "F12"};
    for (const char* name : names) {
        // keyCodeOf gives 0 for a name that it does not know.
        const uint16_t key = keyCodeOf(name);
        ASSERT_NE(key, 0) << name;
        unsigned long keysyms[2];
        // Fills two keysyms, the first of which must be nonzero for every name that can be bound.
        keysymsOfVirtualKey(key, keysyms);
        EXPECT_NE(keysyms[0], 0u) << name;
    }
    unsigned long keysyms[2];
    keysymsOfVirtualKey('A', keysyms);
    EXPECT_EQ(keysyms[0], 0x61u) << "letters are their lower-case keysym";
    keysymsOfVirtualKey(Vk::F3, keysyms);
    EXPECT_EQ(keysyms[0], 0xffc0u);
}

// 4711 has no entry in parent, so the fake server answers it as a missing window. 10 is Root, and
// 40 is the unmapped Leader.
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
        {"the root window", "10", true, "WINDOWID names the root window, not the terminal's"},
        {"an unmapped window", "40", true, "WINDOWID names a window that is not shown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.displayOpens = c.displayOpens;
        EXPECT_FALSE(openXKeys(keys, fakeLib(), c.windowId, &reason));
        EXPECT_STREQ(reason, c.reason);
        // A failed open must leave no display behind.
        EXPECT_EQ(keys.display, nullptr);
    }
}

// A terminal started with the game as its command (xfce4-terminal -x kova)
// runs it before the window manager has shown its window.
TEST_F(XKeysTest, WaitsForTheTerminalsWindowToBeShown) {
    // Our whole chain starts hidden, and the fourth attribute query shows it. Opening succeeds
    // only if the source keeps asking until then.
    server.unmapped = {Frame, Toplevel, Ours, Leader, OtherLeader};
    server.showAfterQueries = 4;
    ASSERT_TRUE(openXKeys(keys, fakeLib(), "22", &reason)) << reason;
    EXPECT_EQ(keys.window, Ours);
    server.focus = Ours;
    EXPECT_EQ(poll(keys).held, BtnLeft | BtnA);
}

TEST_F(XKeysTest, ALostConnectionTurnsTheSourceOff) {
    server.focus = Ours;
    ASSERT_TRUE(openXKeys(keys, fakeLib(), "22", &reason));
    // The first poll after this calls the exit handler inside queryKeymap. The source must then
    // report itself unfocused with nothing held.
    server.breakOnKeymap = true;
    Polled sample{};
    sample = poll(keys);
    EXPECT_FALSE(sample.focused);
    EXPECT_EQ(sample.held, 0);
    server.breakOnKeymap = false;
    sample = poll(keys);
    EXPECT_FALSE(sample.focused);
    // The second poll must not touch the connection, so the count stays at the single query from
    // the first poll.
    EXPECT_EQ(server.keymapQueries, 1) << "nothing is asked of a lost connection";
}

// Without WINDOWID: the window whose _NET_WM_PID is the game's nearest
// ancestor. The game runs under a shell (600) under the terminal (500) under
// the desktop session (400).
TEST_F(XKeysTest, FindsTheTerminalsWindowFromTheParentProcesses) {
    // Nearest ancestor first: the shell 600, the terminal 500, then the session 400.
    constexpr long Chain[] = {600, 500, 400};
    constexpr const char* Host = "desk";
    const char* const NoWindow = "WINDOWID is not set and no window belongs to the terminal's process";
    const struct {
        const char* what;
        std::map<XWindowId, long> pid;
        std::map<XWindowId, std::string> host;  // each window with a pid is on Host unless named here ("": none)
        bool pidAtom;
        XWindowId window;  // 0: not available
        const char* reason;
    } cases[] = {
        {"the terminal's toplevel inside a frame", {{Toplevel, 500}, {Other, 900}}, {}, true, Toplevel, ""},
        {"the terminal's toplevel without a window manager", {{Frame, 500}}, {}, true, Frame, ""},
        {"only another program's windows", {{Toplevel, 700}, {Other, 900}}, {}, true, 0, NoWindow},
        {"the frame is the window manager's", {{Frame, 800}, {Toplevel, 500}}, {}, true, Toplevel, ""},
        {"no window has _NET_WM_PID", {}, {}, true, 0, NoWindow},
        {"no one made the _NET_WM_PID atom", {{Toplevel, 500}}, {}, false, 0, NoWindow},
        {"nearest ancestor wins, found first", {{Toplevel, 500}, {Other, 400}}, {}, true, Toplevel, ""},
        {"nearest ancestor wins, found last", {{Toplevel, 400}, {Other, 500}}, {}, true, Other, ""},
        {"a process of the same number on another machine", {{Toplevel, 500}}, {{Toplevel, "far"}}, true, 0,
         NoWindow},
        {"a window that names no machine", {{Toplevel, 500}}, {{Toplevel, ""}}, true, 0, NoWindow},
        {"two windows of the terminal's process", {{Toplevel, 500}, {Other, 500}}, {}, true, 0,
         "WINDOWID is not set and the terminal's process has several windows"},
        {"two windows, one of a nearer process", {{Toplevel, 600}, {Other, 500}, {Child, 500}}, {}, true, Toplevel,
         ""},
        {"the terminal's window and its unmapped leaders", {{Leader, 500}, {Toplevel, 500}, {OtherLeader, 500}}, {},
         true, Toplevel, ""},
        {"only unmapped windows of the terminal", {{Leader, 500}, {OtherLeader, 500}}, {}, true, 0, NoWindow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.pid = c.pid;
        server.host.clear();
        // Every window with a pid gets Host, case overrides follow, and an empty override removes
        // the property entirely.
        for (const auto& [window, pid] : c.pid) server.host[window] = Host;
        for (const auto& [window, host] : c.host) server.host[window] = host;
        for (const auto& [window, host] : c.host)
            if (host.empty()) server.host.erase(window);  // no WM_CLIENT_MACHINE at all
        server.havePidAtom = c.pidAtom;
        // With no focus, two windows of one process cannot be told apart, which is the ambiguous
        // case expected to fail.
        server.focus = 0;  // nothing has the focus at start (several windows stay ambiguous)
        reason = "";
        const bool open = openXKeysOfProcesses(keys, fakeLib(), Chain, 3, Host, &reason);
        EXPECT_EQ(open, c.window != 0);
        EXPECT_STREQ(reason, c.reason);
        if (!open) {
            EXPECT_EQ(keys.display, nullptr);
            continue;
        }
        EXPECT_EQ(keys.window, c.window);
        // The focus rule holds for the found window: its own, not another's.
        const XWindowId mine = c.window == Other ? Other : Ours;
        server.focus = c.window == Other ? Ours : Other;
        EXPECT_FALSE(poll(keys).focused);
        server.focus = mine;
        EXPECT_TRUE(poll(keys).focused);
        closeXKeys(keys);
    }
    // The repeat rate is read even when no window is found: the guess needs it.
    server.pid.clear();
    EXPECT_FALSE(openXKeysOfProcesses(keys, fakeLib(), Chain, 3, Host, &reason));
    EXPECT_EQ(keys.repeatDelayMs, 660);
    EXPECT_EQ(keys.repeatIntervalMs, 40);
    // A chain of length 0 fails before any window is searched.
    EXPECT_FALSE(openXKeysOfProcesses(keys, fakeLib(), Chain, 0, Host, &reason));
    EXPECT_STREQ(reason, "WINDOWID is not set and the game's parent processes are unknown");
    server.displayOpens = false;
    EXPECT_FALSE(openXKeysOfProcesses(keys, fakeLib(), Chain, 3, Host, &reason));
    EXPECT_STREQ(reason, "no X display");
}

// Several shown windows of the terminal's process (tabs or windows of one
// server process): the one with the focus when the game starts is ours.
TEST_F(XKeysTest, OfSeveralWindowsOfTheTerminalTakesTheFocusedOne) {
    constexpr long Chain[] = {600, 500};
    server.pid = {{Toplevel, 500}, {Other, 500}};
    server.host = {{Toplevel, "desk"}, {Other, "desk"}};
    const struct {
        XWindowId focus;
        XWindowId window;  // 0: refused
    } cases[] = {{Ours, Toplevel}, {Frame, Toplevel}, {Other, Other}, {OtherFrame, Other}, {0, 0}, {Root, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focus);
        server.focus = c.focus;
        reason = "";
        EXPECT_EQ(openXKeysOfProcesses(keys, fakeLib(), Chain, 2, "desk", &reason), c.window != 0);
        EXPECT_EQ(keys.window, c.window);
        if (c.window != 0) {
            EXPECT_STREQ(keys.note, "the focused one of the terminal's windows");
            EXPECT_TRUE(poll(keys).focused);
        } else {
            EXPECT_STREQ(reason, "WINDOWID is not set and the terminal's process has several windows");
        }
        closeXKeys(keys);
    }
}

// The parent is the number after the state field that follows the last ')'. A line cut off before
// that number, or with no name in parentheses, gives 0.
TEST(ProcessTree, ReadsTheParentFromAStatLine) {
    const struct {
        const char* stat;
        long parent;
    } cases[] = {
        {"1234 (bash) S 567 1234 1234 34816 0", 567},
        {"88 (a) b) (c) R 42 1 1", 42},  // the name may hold parentheses and spaces
        {"5 (init) S 0 0 0", 0},
        {"12 (cut short)", 0},
        {"12 (cut short) S", 0},
        {"no name at all", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(parentFromStat(c.stat), c.parent) << c.stat;
}

TEST(ProcessTree, ListsThisProcesssAncestorsNearestFirst) {
    long pids[MaxAncestors];
    const int count = processAncestors(getpid(), pids);
    // When the parent is pid 1 or less, the list may be empty, so its first entry is checked only
    // otherwise.
    if (getppid() > 1) {
        ASSERT_GE(count, 1);
        EXPECT_EQ(pids[0], getppid());
    }
    for (int i = 0; i < count; ++i) {
        // No entry may be 1 or below, or this process itself.
        EXPECT_GT(pids[i], 1);
        EXPECT_NE(pids[i], getpid());
    }
    // A pid this large is assumed not to exist, and it must give an empty list.
    EXPECT_EQ(processAncestors(0x7ffffff0, pids), 0) << "a process that does not exist has none";
}

// The real libX11 without a display: the game starts as if there were no X.
TEST(XKeysSystem, WithoutADisplayItIsSimplyNotAvailable) {
    // DISPLAY is saved and removed so that the real library finds no display, and it is restored
    // afterwards.
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    // With a WINDOWID set and again without it, the missing display is the reason given.
    setenv("WINDOWID", "12345", 1);
    XKeys keys{};
    const char* reason = "";
    EXPECT_FALSE(openSystemXKeys(keys, &reason));
    EXPECT_STREQ(reason, "no X display");
    unsetenv("WINDOWID");
    EXPECT_FALSE(openSystemXKeys(keys, &reason));
    EXPECT_STREQ(reason, "no X display");
    if (display) setenv("DISPLAY", saved.c_str(), 1);
    XLib lib{};
    // A library that fails to load must leave the table's entries null.
    EXPECT_FALSE(loadXLib(lib, "libX11-that-is-not-there.so.6"));
    EXPECT_EQ(lib.openDisplay, nullptr);
}

// What failed is said: a library that is not there, one that cannot be
// loaded, one without the calls.
TEST(XKeysSystem, ALibraryThatFailsSaysHow) {
    // A file holding text rather than a library, so that loading it fails while the file itself
    // exists.
    const std::string broken = (std::filesystem::temp_directory_path() / "kova-broken-libX11.so.6").string();
    std::ofstream(broken) << "not a library";
    const struct {
        const char* what;
        std::string library;
        const char* says;
    } cases[] = {
        {"not there", "libX11-that-is-not-there.so.6", "libX11 is not installed"},
        {"not a library", broken, "libX11 cannot be loaded: "},
        {"a library without the calls", "libm.so.6", "libX11 lacks XOpenDisplay"},
    };
    for (const auto& c : cases) {
        XLib lib{};
        std::string problem;
        EXPECT_FALSE(loadXLib(lib, c.library.c_str(), &problem)) << c.what;
        // rfind with position 0 tests for a prefix, because the loader's own message follows
        // "cannot be loaded: ".
        EXPECT_EQ(problem.rfind(c.says, 0), 0u) << c.what << ": " << problem;
    }
    std::filesystem::remove(broken);
}

}  // namespace
