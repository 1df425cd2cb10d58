#include "host/terminal/x11_keys.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "host/keys.h"
#include "host/terminal/process_tree.h"
#include "host/terminal/terminal_clock.h"

namespace {

constexpr XWindowId None = 0;
constexpr XWindowId PointerRoot = 1;
constexpr XAtomId AtomWindow = 33;     // XA_WINDOW
constexpr XAtomId AtomCardinal = 6;    // XA_CARDINAL
constexpr XAtomId AtomString = 31;     // XA_STRING
constexpr XAtomId AtomClientMachine = 36;  // XA_WM_CLIENT_MACHINE
constexpr long MaxHostLongs = 64;      // a host name of up to 256 bytes
constexpr unsigned XkbUseCoreKbd = 0x0100;
constexpr int MaxDepth = 64;           // window trees are shallow; a loop is not
constexpr int PollsBetweenChecks = 60;
// A terminal started with the game as its command runs it while the window
// manager may not have shown its window yet: the opener (off the frame loop)
// waits this long for it, looking every ShowPollMs.
constexpr int64_t ShowWaitNs = 150'000'000;
constexpr int64_t ShowPollNs = 5'000'000;

// The keysyms of the keys kova.conf can name that are not letters or digits.
struct KeyKeysyms {
    uint16_t virtualKey;
    unsigned long keysyms[2];
};
constexpr KeyKeysyms NamedKeysyms[] = {
    {Vk::Return, {0xff0d, 0xff8d}}, {Vk::Left, {0xff51, 0xff96}}, {Vk::Right, {0xff53, 0xff98}},
    {Vk::Down, {0xff54, 0xff99}},   {Vk::Up, {0xff52, 0xff97}},   {Vk::Escape, {0xff1b, 0}},
    {0x20, {0x0020, 0}},  {0x09, {0xff09, 0}},  {0x08, {0xff08, 0}},  {0x2D, {0xff63, 0xff9e}},
    {0x2E, {0xffff, 0xff9f}},  {0x24, {0xff50, 0xff95}},  {0x23, {0xff57, 0xff9c}},  {0x21, {0xff55, 0xff9a}},
    {0x22, {0xff56, 0xff9b}},  {0xBA, {0x003b, 0}},  {0xBB, {0x003d, 0}},  {0xBC, {0x002c, 0}},
    {0xBD, {0x002d, 0}},  {0xBE, {0x002e, 0}},  {0xBF, {0x002f, 0}},  {0xC0, {0x0060, 0}},
    {0xDB, {0x005b, 0}},  {0xDC, {0x005c, 0}},  {0xDD, {0x005d, 0}},  {0xDE, {0x0027, 0}},
};
constexpr uint16_t VkF1 = 0x70;
constexpr unsigned long KeysymF1 = 0xffbe;

int quietErrors(void*, void*) { return 0; }

// libX11 calls this once the connection is gone; returning keeps the game alive.
void connectionLost(void*, void* data) { static_cast<XKeys*>(data)->lost = true; }
int quietIOError(void*) { return 0; }

template <typename T>
bool find(void* handle, const char* name, T& call) {
    call = reinterpret_cast<T>(dlsym(handle, name));
    return call != nullptr;
}

// Whether a window is shown: mapped, and every ancestor too.
bool isViewable(XKeys& keys, XWindowId window) {
    XWindowAttributesRecord attributes{};
    return keys.lib.getWindowAttributes(keys.display, window, &attributes) != 0 &&
           attributes.mapState == XIsViewable;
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

// A window's _NET_WM_PID; 0 when it has none.
long pidOfWindow(XKeys& keys, XAtomId pidAtom, XWindowId window) {
    XAtomId type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (keys.lib.getWindowProperty(keys.display, window, pidAtom, 0, 1, 0, AtomCardinal, &type, &format, &items,
                                   &after, &data) == 0 &&
        type == AtomCardinal && format == 32 && items == 1 && data != nullptr)
        pid = *reinterpret_cast<const long*>(data);
    if (data != nullptr) keys.lib.free(data);
    return pid;
}

// Whether a window's WM_CLIENT_MACHINE is `host`.
bool windowOnHost(XKeys& keys, XWindowId window, const char* host) {
    XAtomId type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool same = false;
    if (keys.lib.getWindowProperty(keys.display, window, AtomClientMachine, 0, MaxHostLongs, 0, AtomString, &type,
                                   &format, &items, &after, &data) == 0 &&
        type == AtomString && format == 8 && after == 0 && data != nullptr)
        same = std::strlen(host) == items && std::memcmp(data, host, items) == 0;
    if (data != nullptr) keys.lib.free(data);
    return same;
}

// The ancestors' window search: the nearest rank seen and its windows.
struct Search {
    const long* pids;
    int count;
    const char* host;
    XAtomId pidAtom;
    int bestRank;        // index in pids; count while none
    XWindowId best;
    // Every shown window of the best rank (the first MaxCandidates).
    static constexpr int MaxCandidates = 16;
    XWindowId candidates[MaxCandidates];
    int candidateCount;
};

// The rank of a window's process among the ancestors; -1 for none.
int rankOf(XKeys& keys, const Search& search, XWindowId window) {
    const long pid = pidOfWindow(keys, search.pidAtom, window);
    if (pid <= 0) return -1;
    for (int i = 0; i < search.count; ++i)
        if (search.pids[i] == pid) return windowOnHost(keys, window, search.host) ? i : -1;
    return -1;
}

void consider(Search& search, XWindowId window, int rank) {
    if (rank < 0 || rank > search.bestRank) return;
    if (rank < search.bestRank) search.candidateCount = 0;
    search.bestRank = rank;
    search.best = window;
    if (search.candidateCount < Search::MaxCandidates) search.candidates[search.candidateCount++] = window;
}

// Looks at a shown `window` and, when it says no process (a frame), at its children.
void searchTopLevel(XKeys& keys, Search& search, XWindowId window, bool descend) {
    if (!isViewable(keys, window)) return;  // a leader or a withdrawn window
    const int rank = rankOf(keys, search, window);
    if (rank >= 0 || !descend) {
        consider(search, window, rank);
        return;
    }
    XWindowId root = None, parent = None;
    XWindowId* children = nullptr;
    unsigned count = 0;
    if (keys.lib.queryTree(keys.display, window, &root, &parent, &children, &count) == 0) return;
    for (unsigned i = 0; i < count; ++i) searchTopLevel(keys, search, children[i], false);
    if (children != nullptr) keys.lib.free(children);
}

// The top-level window of the nearest ancestor; None with a reason when none
// or several match.
XWindowId windowOfProcesses(XKeys& keys, const long* pids, int count, const char* host, const char** reason) {
    Search search{pids, count, host, keys.lib.internAtom(keys.display, "_NET_WM_PID", 1), count, None, {}, 0};
    XWindowId root = None, parent = None;
    XWindowId* children = nullptr;
    unsigned childCount = 0;
    if (search.pidAtom != 0 &&
        keys.lib.queryTree(keys.display, keys.root, &root, &parent, &children, &childCount) != 0) {
        for (unsigned i = 0; i < childCount; ++i) searchTopLevel(keys, search, children[i], true);
        if (children != nullptr) keys.lib.free(children);
    }
    if (search.best == None) {
        *reason = "WINDOWID is not set and no window belongs to the terminal's process";
        return None;
    }
    if (search.candidateCount == 1) return search.best;
    // Several windows of the terminal's process: the one the game was started from has the focus.
    const XWindowId focus = inputFocus(keys);
    XWindowId focused = None;
    for (int i = 0; i < search.candidateCount; ++i) {
        keys.window = search.candidates[i];
        if (!relatedToOurs(keys, focus)) continue;
        if (focused != None) break;
        focused = search.candidates[i];
    }
    keys.window = None;
    if (focused == None) {
        *reason = "WINDOWID is not set and the terminal's process has several windows";
        return None;
    }
    keys.note = "the focused one of the terminal's windows";
    return focused;
}

// Opens the display and sets the error handlers; false with a reason.
bool connect(XKeys& keys, const XLib& lib, const char** reason) {
    keys = XKeys{};
    void* display = lib.openDisplay(nullptr);
    if (display == nullptr) {
        *reason = "no X display";
        return false;
    }
    keys.lib = lib;
    keys.display = display;
    lib.setErrorHandler(quietErrors);
    if (lib.setIOErrorExitHandler != nullptr) {
        if (lib.setIOErrorHandler != nullptr) lib.setIOErrorHandler(quietIOError);
        lib.setIOErrorExitHandler(display, connectionLost, &keys);
    }
    keys.root = lib.defaultRootWindow(display);
    // The repeat rate, for the guess's sake too: read before any window is looked for.
    unsigned delayMs = 0, intervalMs = 0;
    if (lib.getAutoRepeatRate != nullptr &&
        lib.getAutoRepeatRate(display, XkbUseCoreKbd, &delayMs, &intervalMs) != 0) {
        keys.repeatDelayMs = static_cast<int>(delayMs);
        keys.repeatIntervalMs = static_cast<int>(intervalMs);
    }
    return true;
}

// Closes the display; the repeat rate read stays for the guess.
void disconnect(XKeys& keys) {
    keys.lib.closeDisplay(keys.display);
    const int delayMs = keys.repeatDelayMs, intervalMs = keys.repeatIntervalMs;
    keys = XKeys{};
    keys.repeatDelayMs = delayMs;
    keys.repeatIntervalMs = intervalMs;
}

// With our window known: the atoms, keycodes and repeat rate.
void prepare(XKeys& keys) {
    const XLib& lib = keys.lib;
    keys.activeAtom = lib.internAtom(keys.display, "_NET_ACTIVE_WINDOW", 1);
    for (int vk = 0; vk < 256; ++vk) {
        unsigned long keysyms[2];
        keysymsOfVirtualKey(static_cast<uint16_t>(vk), keysyms);
        for (int k = 0; k < 2; ++k)
            keys.keycodes[vk][k] = keysyms[k] ? lib.keysymToKeycode(keys.display, keysyms[k]) : 0;
    }
    keys.pollsSinceCheck = PollsBetweenChecks;  // decide on the first poll
}

}  // namespace

bool loadXLib(XLib& lib, const char* libraryName, std::string* problem) {
    lib = XLib{};
    void* handle = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // A library that is there but broken (a missing dependency, the wrong
        // architecture) says so; only one that is not found is "not installed".
        const char* why = dlerror();
        const bool absent = why == nullptr || std::strstr(why, "No such file") != nullptr;
        if (problem != nullptr)
            *problem = absent ? "libX11 is not installed" : std::string("libX11 cannot be loaded: ") + why;
        return false;
    }
    // Kept loaded for the rest of the run: libX11 does not like to be unloaded.
    const char* missing = nullptr;
    const auto need = [&](const char* name, auto& call) {
        if (!find(handle, name, call)) missing = name;
        return missing == nullptr;
    };
    bool all = need("XOpenDisplay", lib.openDisplay) && need("XCloseDisplay", lib.closeDisplay) &&
               need("XKeysymToKeycode", lib.keysymToKeycode) &&
               need("XQueryKeymap", lib.queryKeymap) && need("XGetInputFocus", lib.getInputFocus) &&
               need("XQueryTree", lib.queryTree) && need("XQueryPointer", lib.queryPointer) &&
               need("XFree", lib.free) && need("XInternAtom", lib.internAtom) &&
               need("XGetWindowProperty", lib.getWindowProperty) &&
               need("XDefaultRootWindow", lib.defaultRootWindow) &&
               need("XGetWindowAttributes", lib.getWindowAttributes) &&
               need("XSetErrorHandler", lib.setErrorHandler);
    if (!all) {
        if (problem != nullptr) *problem = std::string("libX11 lacks ") + missing;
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
    if (!connect(keys, lib, reason)) return false;
    keys.window = window;
    if (!isAncestorOrSelf(keys, keys.root, keys.window)) {  // also: the window exists
        disconnect(keys);
        *reason = "WINDOWID is not a window on this display";
        return false;
    }
    // The root (or a window not shown) would let other windows' keys through.
    const int64_t showBy = monotonicNs() + ShowWaitNs;
    while (keys.window != keys.root && !isViewable(keys, keys.window) && monotonicNs() < showBy)
        sleepUntilNs(monotonicNs() + ShowPollNs);
    if (keys.window == keys.root || !isViewable(keys, keys.window)) {
        *reason = keys.window == keys.root ? "WINDOWID names the root window, not the terminal's"
                                           : "WINDOWID names a window that is not shown";
        disconnect(keys);
        return false;
    }
    prepare(keys);
    return true;
}

bool openXKeysOfProcesses(XKeys& keys, const XLib& lib, const long* pids, int count, const char* host,
                          const char** reason) {
    keys = XKeys{};
    if (count <= 0) {
        *reason = "WINDOWID is not set and the game's parent processes are unknown";
        return false;
    }
    if (!connect(keys, lib, reason)) return false;
    keys.window = windowOfProcesses(keys, pids, count, host, reason);
    if (keys.window == None) {
        disconnect(keys);
        return false;
    }
    prepare(keys);
    return true;
}

bool openSystemXKeys(XKeys& keys, const char** reason) {
    keys = XKeys{};
    const char* windowId = std::getenv("WINDOWID");
    if (std::getenv("DISPLAY") == nullptr) {  // before loading anything
        *reason = "no X display";
        return false;
    }
    static XLib lib;
    static std::string problem;
    static bool loaded = loadXLib(lib, "libX11.so.6", &problem);
    if (!loaded) {
        *reason = problem.c_str();
        return false;
    }
    if (windowId != nullptr) return openXKeys(keys, lib, windowId, reason);
    long pids[MaxAncestors];
    const int count = processAncestors(static_cast<long>(getpid()), pids);
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    return openXKeysOfProcesses(keys, lib, pids, count, host, reason);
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

bool pollXKeys(XKeys& keys) {
    for (char& byte : keys.keymap) byte = 0;
    if (!xWindowFocused(keys)) return false;
    keys.lib.queryKeymap(keys.display, keys.keymap);
    if (!keys.lost) return true;
    for (char& byte : keys.keymap) byte = 0;
    return false;
}

bool xKeyDown(const XKeys& keys, uint16_t virtualKey) {
    if (virtualKey >= 256) return false;
    for (const unsigned code : keys.keycodes[virtualKey])
        if (code != 0 && (static_cast<unsigned char>(keys.keymap[code / 8]) >> (code % 8)) & 1) return true;
    return false;
}

void closeXKeys(XKeys& keys) {
    if (keys.display != nullptr && !keys.lost) keys.lib.closeDisplay(keys.display);
    keys.display = nullptr;
}

void keysymsOfVirtualKey(uint16_t virtualKey, unsigned long keysyms[2]) {
    keysyms[0] = keysyms[1] = 0;
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9')) {
        keysyms[0] = virtualKey >= 'A' && virtualKey <= 'Z' ? virtualKey - 'A' + 'a' : virtualKey;  // Latin-1 keysyms
        return;
    }
    if (virtualKey >= VkF1 && virtualKey < VkF1 + 12) {
        keysyms[0] = KeysymF1 + (virtualKey - VkF1);
        return;
    }
    for (const KeyKeysyms& entry : NamedKeysyms)
        if (entry.virtualKey == virtualKey) {
            keysyms[0] = entry.keysyms[0];
            keysyms[1] = entry.keysyms[1];
            return;
        }
}
