// The X keyboard as a key source: when the game runs in a terminal window on
// an X display (XWayland included), the whole keyboard's state is polled with
// XQueryKeymap, as the Windows console backend polls GetAsyncKeyState, but
// only while the terminal's own window has the input focus. Called by the X
// keyboard's watcher thread (x11_watch.h), never by the frame loop: openXKeys
// at its start, pollXKeys every few milliseconds, closeXKeys at its end; the
// x11 probe (tools/keyprobe) calls them directly. Key events (Escape, F3, F4)
// still come from the terminal's bytes; this source gives held keys only.
//
// Design decisions:
// - libX11 is loaded at run time (dlopen "libX11.so.6"): the game needs no X
//   library to start and runs unchanged without one or without DISPLAY. The
//   calls are kept as function pointers in XLib, which tests also fake.
// - Our window is the one WINDOWID names (xterm, urxvt, Konsole, kitty, st,
//   alacritty set it). Without it (GNOME Terminal), it is the top-level window
//   whose _NET_WM_PID is one of the game's ancestors (the terminal runs the
//   shell that runs the game), the nearest ancestor winning; a window manager's
//   frame without the property is looked into one level down. The window must
//   also say it is of this machine (WM_CLIENT_MACHINE), as a process id means
//   nothing on another host (ssh -X). Only windows that are shown count
//   (mapped and viewable): GNOME Terminal's toolkit leaves unmapped leader
//   windows with the same process id. When several shown windows of the same
//   process match, the one with the focus at start is ours (the game was just
//   started from it) and the note says so; when none has it, or no window
//   matches, the source is not available: there is nothing sure to tie the
//   focus to, and a guess could read keys typed elsewhere.
// - WINDOWID must name a shown window below the root, never the root itself
//   (everything is below the root: every window's keys would count).
// - Focused means: the window XGetInputFocus names (or, with the focus on
//   PointerRoot, the window under the pointer) is our window, one of its
//   ancestors (the toplevel or the window manager's frame) or one of its
//   descendants; and, where the window manager keeps _NET_ACTIVE_WINDOW on
//   the root window, that window is related to ours the same way. Anything
//   else, None included, is "not focused": no keys are read at all.
// - The relation is worked out again only when the focus or the active
//   window changes, or once a second (a reparenting window manager), so a
//   frame costs three round trips: focus, active window, keymap.
// - X errors (a window that vanished between two calls) are ignored by a
//   quiet handler; a lost connection, where libX11 lets a program survive it
//   (XSetIOErrorExitHandler), turns the source off ("not focused") instead of
//   ending the game.
// - The keyboard's repeat delay and interval (XkbGetAutoRepeatRate) are read
//   as soon as the display is open, for the guess's sake, and kept even when
//   no window is found; 0 when the server does not say.
#pragma once
#include <string>
#include <cstdint>

#include "host/terminal/key_source.h"

using XWindowId = unsigned long;
using XAtomId = unsigned long;

// libX11's XWindowAttributes, field for field (the game has no X headers).
struct XWindowAttributesRecord {
    int x, y, width, height, borderWidth, depth;
    void* visual;
    XWindowId root;
    int windowClass, bitGravity, winGravity, backingStore;
    unsigned long backingPlanes, backingPixel;
    int saveUnder;
    unsigned long colormap;
    int mapInstalled;
    int mapState;  // 0 unmapped, 1 unviewable (an ancestor is unmapped), 2 viewable
    long allEventMasks, yourEventMask, doNotPropagateMask;
    int overrideRedirect;
    void* screen;
};
constexpr int XIsViewable = 2;

// The libX11 calls used, with the display as void*.
struct XLib {
    using ErrorHandler = int (*)(void* display, void* event);
    using IOErrorHandler = int (*)(void* display);
    using IOExitHandler = void (*)(void* display, void* data);
    void* (*openDisplay)(const char* name);
    int (*closeDisplay)(void* display);
    unsigned char (*keysymToKeycode)(void* display, unsigned long keysym);
    int (*queryKeymap)(void* display, char keys[32]);
    int (*getInputFocus)(void* display, XWindowId* focus, int* revertTo);
    int (*queryTree)(void* display, XWindowId window, XWindowId* root, XWindowId* parent, XWindowId** children,
                     unsigned* count);
    int (*queryPointer)(void* display, XWindowId window, XWindowId* root, XWindowId* child, int* rootX, int* rootY,
                        int* x, int* y, unsigned* mask);
    int (*free)(void* data);
    XAtomId (*internAtom)(void* display, const char* name, int onlyIfExists);
    int (*getWindowProperty)(void* display, XWindowId window, XAtomId property, long offset, long length,
                             int remove, XAtomId type, XAtomId* actualType, int* actualFormat,
                             unsigned long* items, unsigned long* bytesAfter, unsigned char** data);
    XWindowId (*defaultRootWindow)(void* display);
    int (*getWindowAttributes)(void* display, XWindowId window, XWindowAttributesRecord* attributes);
    ErrorHandler (*setErrorHandler)(ErrorHandler handler);
    // Optional: null when this libX11 lacks them.
    IOErrorHandler (*setIOErrorHandler)(IOErrorHandler handler);
    void (*setIOErrorExitHandler)(void* display, IOExitHandler handler, void* data);
    int (*getAutoRepeatRate)(void* display, unsigned device, unsigned* delayMs, unsigned* intervalMs);
};

// dlopen and dlsym; false when the library or one of the required calls is
// missing, with what failed in `problem` when given: "libX11 is not installed",
// "libX11 cannot be loaded: WHY", "libX11 lacks XOpenDisplay".
bool loadXLib(XLib& lib, const char* libraryName, std::string* problem = nullptr);

struct XKeys {
    XLib lib;
    void* display;        // null while not open
    XWindowId window;     // ours: WINDOWID or the ancestor's window
    XWindowId root;
    XAtomId activeAtom;   // _NET_ACTIVE_WINDOW; 0 when no window manager keeps it
    unsigned char keycodes[256][2];  // per virtual key, 0 for none
    char keymap[32];      // the last poll's keyboard; all up while not focused
    int repeatDelayMs;    // the server's auto-repeat; 0 when it did not say (kept when the open fails)
    int repeatIntervalMs;
    const char* note;     // how the window was chosen, when worth saying; null otherwise
    bool lost;            // the connection broke: read nothing more
    // The last focus decision and what it was made from.
    XWindowId lastFocus;
    XWindowId lastActive;
    bool lastFocused;
    int pollsSinceCheck;
};

// Connects with the calls in `lib` (a loaded or a fake one) to the display
// named by DISPLAY; `windowId` is WINDOWID's text. False with a reason when
// the source is not available here; nothing is left open then. The record
// must stay where it is while open (libX11 keeps its address for a lost
// connection).
bool openXKeys(XKeys& keys, const XLib& lib, const char* windowId, const char** reason);
// As openXKeys, with our window found from the game's ancestors `pids`
// (nearest first) on machine `host` instead of WINDOWID.
bool openXKeysOfProcesses(XKeys& keys, const XLib& lib, const long* pids, int count, const char* host,
                          const char** reason);
// loadXLib("libX11.so.6") and openXKeys with the environment's WINDOWID, or,
// when it is not set, openXKeysOfProcesses with this process's ancestors.
bool openSystemXKeys(XKeys& keys, const char** reason);
// Whether our window has the focus now (asks the server).
bool xWindowFocused(XKeys& keys);
// Reads the keyboard, only while our window has the focus; false (and every
// key up) while it has not.
bool pollXKeys(XKeys& keys);
// Whether a virtual key was down at the last poll.
bool xKeyDown(const XKeys& keys, uint16_t virtualKey);
void closeXKeys(XKeys& keys);
// The X keysyms of a virtual key (up to two, 0 for none).
void keysymsOfVirtualKey(uint16_t virtualKey, unsigned long keysyms[2]);
