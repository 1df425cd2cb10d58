#include "host/terminal/x11_keys.h"

#include <dlfcn.h>

#include <cstdlib>

#include "game/player.h"

namespace {

constexpr XWindowId None = 0;
constexpr XWindowId PointerRoot = 1;
constexpr XAtomId AtomWindow = 33;     // XA_WINDOW
constexpr unsigned XkbUseCoreKbd = 0x0100;
constexpr int MaxDepth = 64;           // window trees are shallow; a loop is not
constexpr int PollsBetweenChecks = 60;

// The keysyms of each button, in bit order (BtnEnter = 0x01 first).
constexpr unsigned long ButtonKeysyms[8][2] = {
    {0xff0d, 0xff8d},  // Return, KP_Enter
    {0x0064, 0},       // d
    {0x0073, 0},       // s
    {0x0061, 0},       // a
    {0xff51, 0xff96},  // Left, KP_Left
    {0xff53, 0xff98},  // Right, KP_Right
    {0xff54, 0xff99},  // Down, KP_Down
    {0xff52, 0xff97},  // Up, KP_Up
};
static_assert(BtnEnter == 0x01 && BtnD == 0x02 && BtnS == 0x04 && BtnA == 0x08 && BtnLeft == 0x10 &&
              BtnRight == 0x20 && BtnDown == 0x40 && BtnUp == 0x80);

int quietErrors(void*, void*) { return 0; }

// libX11 calls this once the connection is gone; returning keeps the game alive.
void connectionLost(void*, void* data) { static_cast<XKeys*>(data)->lost = true; }
int quietIOError(void*) { return 0; }

template <typename T>
bool find(void* handle, const char* name, T& call) {
    call = reinterpret_cast<T>(dlsym(handle, name));
    return call != nullptr;
}

// The parent of `window`, or None when it has none or the server says no.
XWindowId parentOf(XKeys& keys, XWindowId window) {
    XWindowId root = None, parent = None;
    XWindowId* children = nullptr;
    unsigned count = 0;
    if (keys.lib.queryTree(keys.display, window, &root, &parent, &children, &count) == 0) return None;
    if (children != nullptr) keys.lib.free(children);
    return parent;
}

// Whether `ancestor` is `window` or one of its ancestors.
bool isAncestorOrSelf(XKeys& keys, XWindowId ancestor, XWindowId window) {
    for (int depth = 0; window != None && depth < MaxDepth; ++depth) {
        if (window == ancestor) return true;
        if (window == keys.root) return false;
        window = parentOf(keys, window);
    }
    return false;
}

// Whether `other` is our window, above it or below it. The root window and
// None are never related: everything is below the root.
bool relatedToOurs(XKeys& keys, XWindowId other) {
    if (other == None || other == PointerRoot || other == keys.root) return false;
    return isAncestorOrSelf(keys, other, keys.window) || isAncestorOrSelf(keys, keys.window, other);
}

// The deepest window under the pointer (for a focus that follows it).
XWindowId windowUnderPointer(XKeys& keys) {
    XWindowId window = keys.root;
    for (int depth = 0; depth < MaxDepth; ++depth) {
        XWindowId root = None, child = None;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned mask = 0;
        if (keys.lib.queryPointer(keys.display, window, &root, &child, &rootX, &rootY, &x, &y, &mask) == 0) return None;
        if (child == None) return window == keys.root ? None : window;
        window = child;
    }
    return None;
}

XWindowId inputFocus(XKeys& keys) {
    XWindowId focus = None;
    int revertTo = 0;
    keys.lib.getInputFocus(keys.display, &focus, &revertTo);
    return focus == PointerRoot ? windowUnderPointer(keys) : focus;
}

// The window manager's active window; None when it keeps none.
XWindowId activeWindow(XKeys& keys) {
    if (keys.activeAtom == 0) return None;
    XAtomId type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XWindowId active = None;
    if (keys.lib.getWindowProperty(keys.display, keys.root, keys.activeAtom, 0, 1, 0, AtomWindow, &type, &format,
                                   &items, &after, &data) == 0 &&
        type == AtomWindow && format == 32 && items == 1 && data != nullptr)
        active = *reinterpret_cast<const unsigned long*>(data);  // format 32 comes as longs
    if (data != nullptr) keys.lib.free(data);
    return active;
}

}  // namespace

bool loadXLib(XLib& lib, const char* libraryName) {
    lib = XLib{};
    void* handle = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    // Kept loaded for the rest of the run: libX11 does not like to be unloaded.
    bool all = find(handle, "XOpenDisplay", lib.openDisplay) && find(handle, "XCloseDisplay", lib.closeDisplay) &&
               find(handle, "XKeysymToKeycode", lib.keysymToKeycode) &&
               find(handle, "XQueryKeymap", lib.queryKeymap) && find(handle, "XGetInputFocus", lib.getInputFocus) &&
               find(handle, "XQueryTree", lib.queryTree) && find(handle, "XQueryPointer", lib.queryPointer) &&
               find(handle, "XFree", lib.free) && find(handle, "XInternAtom", lib.internAtom) &&
               find(handle, "XGetWindowProperty", lib.getWindowProperty) &&
               find(handle, "XDefaultRootWindow", lib.defaultRootWindow) &&
               find(handle, "XSetErrorHandler", lib.setErrorHandler);
    if (!all) {
        lib = XLib{};
        return false;
    }
    find(handle, "XSetIOErrorHandler", lib.setIOErrorHandler);
    find(handle, "XSetIOErrorExitHandler", lib.setIOErrorExitHandler);
    find(handle, "XkbGetAutoRepeatRate", lib.getAutoRepeatRate);
    return true;
}

bool openXKeys(XKeys& keys, const XLib& lib, const char* windowId, const char** reason) {
    keys = XKeys{};
    char* end = nullptr;
    const unsigned long window = windowId != nullptr ? std::strtoul(windowId, &end, 0) : 0;
    if (windowId == nullptr || *windowId == '\0' || *end != '\0' || window <= PointerRoot) {
        *reason = "WINDOWID does not name the terminal's window";
        return false;
    }
    void* display = lib.openDisplay(nullptr);
    if (display == nullptr) {
        *reason = "no X display";
        return false;
    }
    keys.lib = lib;
    keys.display = display;
    keys.window = window;
    lib.setErrorHandler(quietErrors);
    if (lib.setIOErrorExitHandler != nullptr) {
        if (lib.setIOErrorHandler != nullptr) lib.setIOErrorHandler(quietIOError);
        lib.setIOErrorExitHandler(display, connectionLost, &keys);
    }
    keys.root = lib.defaultRootWindow(display);
    if (!isAncestorOrSelf(keys, keys.root, keys.window)) {  // also: the window exists
        lib.closeDisplay(display);
        keys = XKeys{};
        *reason = "WINDOWID is not a window on this display";
        return false;
    }
    keys.activeAtom = lib.internAtom(display, "_NET_ACTIVE_WINDOW", 1);
    for (int bit = 0; bit < 8; ++bit)
        for (int k = 0; k < 2; ++k)
            keys.keycodes[bit][k] = ButtonKeysyms[bit][k] ? lib.keysymToKeycode(display, ButtonKeysyms[bit][k]) : 0;
    unsigned delayMs = 0, intervalMs = 0;
    if (lib.getAutoRepeatRate != nullptr && lib.getAutoRepeatRate(display, XkbUseCoreKbd, &delayMs, &intervalMs) != 0) {
        keys.repeatDelayMs = static_cast<int>(delayMs);
        keys.repeatIntervalMs = static_cast<int>(intervalMs);
    }
    keys.pollsSinceCheck = PollsBetweenChecks;  // decide on the first poll
    return true;
}

bool openSystemXKeys(XKeys& keys, const char** reason) {
    keys = XKeys{};
    const char* windowId = std::getenv("WINDOWID");
    if (windowId == nullptr) {
        *reason = "WINDOWID is not set";
        return false;
    }
    if (std::getenv("DISPLAY") == nullptr) {  // before loading anything
        *reason = "no X display";
        return false;
    }
    static XLib lib;
    static bool loaded = loadXLib(lib, "libX11.so.6");
    if (!loaded) {
        *reason = "libX11 is not installed";
        return false;
    }
    return openXKeys(keys, lib, windowId, reason);
}

bool xWindowFocused(XKeys& keys) {
    if (keys.display == nullptr || keys.lost) return false;
    const XWindowId focus = inputFocus(keys);
    if (keys.lost) return false;
    const XWindowId active = activeWindow(keys);
    if (keys.lost) return false;
    if (focus == keys.lastFocus && active == keys.lastActive && ++keys.pollsSinceCheck < PollsBetweenChecks)
        return keys.lastFocused;
    keys.lastFocus = focus;
    keys.lastActive = active;
    keys.pollsSinceCheck = 0;
    keys.lastFocused = relatedToOurs(keys, focus) && (active == None || relatedToOurs(keys, active));
    return keys.lastFocused && !keys.lost;
}

void sampleXKeys(XKeys& keys, KeySample& sample) {
    sample.held = 0;
    sample.eventCount = 0;
    sample.focused = xWindowFocused(keys);
    if (!sample.focused) return;
    char keymap[32] = {};
    keys.lib.queryKeymap(keys.display, keymap);
    if (keys.lost) {
        sample.focused = false;
        return;
    }
    sample.held = buttonsOfKeymap(keymap, keys.keycodes);
}

void closeXKeys(XKeys& keys) {
    if (keys.display != nullptr && !keys.lost) keys.lib.closeDisplay(keys.display);
    keys.display = nullptr;
}

uint8_t buttonsOfKeymap(const char keymap[32], const unsigned char keycodes[8][2]) {
    uint8_t held = 0;
    for (int bit = 0; bit < 8; ++bit)
        for (int k = 0; k < 2; ++k) {
            const unsigned code = keycodes[bit][k];
            if (code != 0 && (static_cast<unsigned char>(keymap[code / 8]) >> (code % 8)) & 1)
                held = static_cast<uint8_t>(held | (1u << bit));
        }
    return held;
}
