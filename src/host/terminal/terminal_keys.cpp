#include "host/terminal/terminal_keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "host/input_choice.h"
#include "host/keys.h"
#include "host/replay_viewer.h"
#include "host/terminal/terminal_clock.h"
#include "host/terminal/terminal_sequences.h"
#include "host/terminal/terminal_signals.h"

namespace {

constexpr int KeyProtocolWaitMs = 1000;
constexpr int XOpenWaitMs = 200;  // after the terminal's answers
constexpr const char* XStalled = "the X server does not answer: held keys guessed from the auto-repeat";
constexpr const char* XGone = "the X server is gone: held keys guessed from the auto-repeat";

uint8_t win32AnswerOf(const KeyDecoder& decoder) {
    if (!decoder.win32Answered) return Win32Answer::None;
    return decoder.win32State >= 1 && decoder.win32State <= 3 ? Win32Answer::Yes : Win32Answer::No;
}

// The first win32-input-mode record came: the terminal has it after all.
void switchToWin32(TerminalKeys& keys) {
    stopXWatch(keys.x);
    keys.xFallback = nullptr;
    releaseWindowedKeys(keys.held);
    keys.source = KeySourceKind::Win32;
    keys.tryWin32 = false;
}

void takeDecoded(TerminalKeys& keys, const DecodedEvent* events, int count, int64_t now) {
    for (int i = 0; i < count; ++i) {
        const DecodedEvent& event = events[i];
        switch (event.kind) {
        case DecodedKind::Key: {
            if (event.record && keys.tryWin32 && keys.source != KeySourceKind::Win32) switchToWin32(keys);
            noteKeyEvent(keys.held, event, now);
            const bool releases = event.record || (keys.source == KeySourceKind::Kitty && !event.plain);
            queueKey(keys.queue, event.key, event.action != KeyAction::Release, releases);
            break;
        }
        case DecodedKind::KittyFlags: keys.kittyAnswered = true; break;
        case DecodedKind::DeviceAttributes: keys.attributesAnswered = true; break;
        case DecodedKind::FocusOut: releaseAllKeys(keys.held); break;
        case DecodedKind::FocusIn: break;
        }
    }
}

void useKeySource(TerminalKeys& keys, const TerminalOutput& out, KeySourceKind kind) {
    keys.source = kind;
    keys.held.exact = kind == KeySourceKind::Kitty;
    if (kind == KeySourceKind::Kitty) {
        writeTerminal(out, KittyPush);
        keys.kittyPushed = true;
    }
    if (kind == KeySourceKind::Win32 || keys.tryWin32) {
        writeTerminal(out, Win32On);
        keys.win32On = true;
    }
    if (kind == KeySourceKind::Console) {
        applyKeySourceMode(keys);
        if (keys.console.repeatDelayMs > 0) setRepeatDelay(keys.held, keys.console.repeatDelayMs);
    }
}

// The X server's repeat delay for the guess, once the watcher has read it; a
// watcher of no use to the source ends then.
void takeXRepeatRate(TerminalKeys& keys) {
    if (keys.x.shared != nullptr && keys.source != KeySourceKind::X11) takeXWatch(keys.x, monotonicNs());
    if (keys.x.phase == XWatchPhase::Off || keys.x.phase == XWatchPhase::Opening) return;
    if (!keys.xRateTaken && keys.x.repeatDelayMs > 0) setRepeatDelay(keys.held, keys.x.repeatDelayMs);
    keys.xRateTaken = true;
    if (keys.source != KeySourceKind::X11) stopXWatch(keys.x);
}

// The X keyboard's keys, or where it cannot be read now, the guess's.
ButtonBits xButtons(TerminalKeys& keys, const KeyBindings& bindings, int64_t now) {
    takeXWatch(keys.x, now);
    takeXRepeatRate(keys);
    if (keys.x.phase == XWatchPhase::Lost) {  // for good: the guess from now on
        stopXWatch(keys.x);
        keys.source = KeySourceKind::Guess;
        keys.xFallback = XGone;
    } else {
        keys.xFallback = keys.x.fresh ? nullptr : XStalled;
    }
    if (keys.xFallback == nullptr) return buttonsDown(bindings, [&](uint16_t key) { return xWatchKeyDown(keys.x, key); });
    return buttonsDown(bindings, [&](uint16_t key) { return isKeyHeld(keys.held, key, now); });
}

ButtonBits heldButtons(TerminalKeys& keys, const KeyBindings& bindings, int64_t now) {
    switch (keys.source) {
    case KeySourceKind::Console:
        return buttonsDown(bindings, [&](uint16_t key) { return consoleKeyDown(keys.console, key); });
    case KeySourceKind::X11: return xButtons(keys, bindings, now);
    case KeySourceKind::Kitty:
    case KeySourceKind::Win32:
    case KeySourceKind::Guess: break;
    }
    return buttonsDown(bindings, [&](uint16_t key) { return isKeyHeld(keys.held, key, now); });
}

// The viewer's keys, kept from the keys the terminal sent before the frame lets them go.
void keepViewerKeys(TerminalKeys& keys) {
    if (!keys.viewerKeysWanted) return;
    for (int i = 0; i < keys.queue.count; ++i) {
        const KeyEvent& event = keys.queue.events[i];
        if (event.keyDown && isViewerKey(event.virtualKey) && keys.viewerKeyCount < TerminalKeys::ViewerKeyQueueSize)
            keys.viewerKeys[keys.viewerKeyCount++] = event.virtualKey;
    }
}

}  // namespace

// Asks which key protocols the terminal has: one that has the kitty protocol
// answers the flags query, one that knows win32-input-mode the mode query,
// each before the device attributes, which every terminal answers.
void startKeys(TerminalKeys& keys, const TerminalOutput& out) {
    keys.reading = true;
    const char* consoleWhy = nullptr;
    const bool console = consoleKeysAvailable(STDIN_FILENO, *keys.consoleIoctls, &consoleWhy);
    // The X keyboard opens meanwhile, off the loop, where it may be wanted:
    // as the source, or for its repeat delay.
    const bool xWanted = !console && std::getenv("DISPLAY") != nullptr &&
                         (keys.choice == InputChoice::Auto || keys.choice == InputChoice::X11 ||
                          keys.choice == InputChoice::Guess);
    if (xWanted) startXWatch(keys.x, keys.openX);
    // The virtual console knows neither, and would show the mode query's last byte.
    writeTerminal(out, console ? std::string(KittyQuery) : std::string(Win32Query) + KittyQuery);
    const int64_t deadline = monotonicNs() + int64_t{KeyProtocolWaitMs} * 1'000'000;
    for (int64_t now = monotonicNs(); !keys.attributesAnswered && now < deadline && !quitRequested(keys);
         now = monotonicNs()) {
        waitForInput(keys, static_cast<int>((deadline - now) / 1'000'000) + 1);
        pumpKeys(keys);
    }
    dropQueuedKeys(keys.queue);  // keys typed meanwhile belong to no frame
    KeySourceFacts facts{keys.kittyAnswered, win32AnswerOf(keys.decoder), false, console, nullptr, consoleWhy};
    // The X keyboard is waited for only when it may be chosen.
    const bool better = facts.kitty || facts.win32 == Win32Answer::Yes;
    if (xWanted && (keys.choice == InputChoice::X11 || (keys.choice == InputChoice::Auto && !better)))
        waitForXWatch(keys.x, monotonicNs() + int64_t{XOpenWaitMs} * 1'000'000);
    facts.x11 = keys.x.phase == XWatchPhase::Open;
    facts.x11Why = !xWanted                                   ? "no X display"
                   : keys.x.phase == XWatchPhase::Opening ? "the X server did not answer in time"
                                                          : keys.x.reason;
    const KeySourceChoice choice = chooseKeySource(keys.choice, facts);
    if (!choice.ok) {
        stopXWatch(keys.x);
        keys.refusal = std::string("--input ") + inputChoiceWord(keys.choice) + ": " + choice.refusal;
        return;
    }
    keys.tryWin32 = choice.tryWin32;
    useKeySource(keys, out, choice.kind);
    if (choice.kind == KeySourceKind::X11 && keys.x.note != nullptr) keys.xNote = keys.x.note;
    if (choice.kind == KeySourceKind::Guess && keys.choice == InputChoice::Auto && xWanted && facts.x11Why != nullptr)
        keys.xNote = std::string("no X keyboard: ") + facts.x11Why;
    takeXRepeatRate(keys);
}

void applyKeySourceMode(TerminalKeys& keys) {
    if (keys.source != KeySourceKind::Console) return;
    const char* why = nullptr;
    // Opened once; again only when a stop has put the keyboard's mode back.
    if ((keys.console.fd < 0 || !consoleKeysArmed()) &&
        !openConsoleKeys(keys.console, STDIN_FILENO, *keys.consoleIoctls, &why)) {
        keys.source = KeySourceKind::Guess;  // the keyboard was taken meanwhile: its bytes are text again
        return;
    }
    setKeyboardRestore(restoreConsoleKeysFromSignal);
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) != 0) return;
    makeMediumRawTermios(mode);
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

void giveKeysBack(TerminalKeys& keys, const TerminalOutput& out) {
    restoreConsoleKeys(keys.console);
    setKeyboardRestore(nullptr);
    if (keys.win32On) writeTerminal(out, Win32Off);
    keys.win32On = false;
    stopXWatch(keys.x);
    if (keys.kittyPushed) writeTerminal(out, KittyPop);  // the alternate screen's own flag stack
    keys.kittyPushed = false;
    keys.reading = false;
}

void pumpKeys(TerminalKeys& keys) {
    if (!keys.reading) return;
    DecodedEvent decoded[256];
    uint8_t bytes[256];
    pollfd input{STDIN_FILENO, POLLIN, 0};
    while (!keys.gone && poll(&input, 1, 0) > 0) {
        ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {  // the terminal is gone: as if it had been closed
            keys.gone = true;
            break;
        }
        const int64_t now = monotonicNs();
        if (keys.source == KeySourceKind::Console) {  // key codes, not characters
            KeyEvent events[256];
            const int count = feedConsoleKeys(keys.console, bytes, static_cast<size_t>(n), events, 256);
            for (int i = 0; i < count; ++i)
                queueKey(keys.queue, events[i].virtualKey, events[i].keyDown != 0, true);
            continue;
        }
        takeDecoded(keys, decoded, decodeKeys(keys.decoder, bytes, static_cast<size_t>(n), now, decoded, 256),
                    now);
    }
    const int64_t now = monotonicNs();
    takeDecoded(keys, decoded, expireKeys(keys.decoder, now, decoded, 256), now);
}

void waitForInput(const TerminalKeys& keys, int timeoutMs) {
    pollfd fds[2] = {{signalWakeFd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    poll(fds, keys.gone ? 1 : 2, timeoutMs);
    drainSignalWake();
}

int keyWaitMs(const TerminalKeys& keys) {
    const int64_t deadline = keyDecoderDeadline(keys.decoder);
    return deadline < 0 ? -1 : static_cast<int>((deadline - monotonicNs()) / 1'000'000) + 1;
}

bool quitRequested(const TerminalKeys& keys) { return terminationSignal() != 0 || keys.gone; }

void takeFrameInput(TerminalKeys& keys, const KeyBindings& bindings, FrameInput& input, int64_t now) {
    // Taps made while stepping are done; a key still held repeats soon.
    if (keys.stepping) releaseWindowedKeys(keys.held);
    keys.stepping = false;
    input.keys = heldButtons(keys, bindings, now);
    if (keys.source != KeySourceKind::X11) takeXRepeatRate(keys);
    endHeldSample(keys.held);  // taps shorter than a frame were held for this one
    endConsoleSample(keys.console);
    keepViewerKeys(keys);  // the viewer's keys are never the game's input
    takeFrameKeys(keys.queue, input);
}

bool takeSteppedInput(TerminalKeys& keys, const KeyBindings& bindings, FrameInput& input) {
    keys.stepping = true;
    return takeSteppingKey(keys.queue, bindings, input);
}

int takeViewerKeys(TerminalKeys& keys, uint16_t* out, int max) {
    keys.viewerKeysWanted = true;
    pumpKeys(keys);
    keepViewerKeys(keys);
    dropQueuedKeys(keys.queue);
    const int count = std::min(std::max(max, 0), keys.viewerKeyCount);
    std::copy(keys.viewerKeys, keys.viewerKeys + count, out);
    keys.viewerKeyCount = 0;
    return count;
}
