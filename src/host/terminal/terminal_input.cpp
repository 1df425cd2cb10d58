// The terminal platform's input: reading and decoding what the terminal
// sends, the key source (chosen once, when the terminal is taken), held keys
// and the frame's sample.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "host/keys.h"
#include "host/terminal/terminal_clock.h"
#include "host/terminal/terminal_platform.h"
#include "host/terminal/terminal_sequences.h"
#include "host/terminal/terminal_signals.h"

namespace {

constexpr int KeyProtocolWaitMs = 1000;

uint8_t win32AnswerOf(const KeyDecoder& decoder) {
    if (!decoder.win32Answered) return Win32Answer::None;
    return decoder.win32State >= 1 && decoder.win32State <= 3 ? Win32Answer::Yes : Win32Answer::No;
}

}  // namespace

FrameSample TerminalPlatform::sample(bool waitForEvent) {
    const bool leftWhileHidden = holdWhileTooSmall();  // no frame runs out of sight
    FrameSample sample{};
    pump();
    if (waitForEvent) {
        stepping_ = true;
        while (!takeSteppingKey(keys_, bindings_, sample.input) && !quitRequested()) waitForKeyEvent();
    } else {
        // Taps made while stepping are done; a key still held repeats soon.
        if (stepping_) releaseWindowedKeys(held_);
        stepping_ = false;
        sample.input.keys = heldButtons(monotonicNs());
        keepViewerKeys();  // the viewer's keys are never the game's input
        takeFrameKeys(keys_, sample.input);
    }
    // An Escape typed while the game waited out of sight belongs to this frame.
    if (leftWhileHidden && sample.input.eventCount < MaxFrameEvents)
        sample.input.events[sample.input.eventCount++] = Vk::Escape;
    sample.quit = quitRequested();
    return sample;
}

ButtonBits TerminalPlatform::heldButtons(int64_t now) {
    switch (source_) {
    case KeySourceKind::Console:
        return buttonsDown(bindings_, [&](uint16_t key) { return consoleKeyDown(console_, key); });
    case KeySourceKind::X11:
        pollXKeys(x_);
        return buttonsDown(bindings_, [&](uint16_t key) { return xKeyDown(x_, key); });
    case KeySourceKind::Kitty:
    case KeySourceKind::Win32:
    case KeySourceKind::Guess: break;
    }
    return buttonsDown(bindings_, [&](uint16_t key) { return isKeyHeld(held_, key, now); });
}

// Stepping: waits until the terminal sends something (or a lone Escape
// expires), showing what a signal noted meanwhile.
void TerminalPlatform::waitForKeyEvent() {
    const int64_t deadline = keyDecoderDeadline(decoder_);
    int timeoutMs = deadline < 0 ? -1 : static_cast<int>((deadline - monotonicNs()) / 1'000'000) + 1;
    if (sizePoll_.needed && (timeoutMs < 0 || timeoutMs > 1000)) timeoutMs = 1000;
    waitForInput(timeoutMs);
    redrawIfNoted();  // stepping frame by frame: a resize or a continue shows at once
    pump();
}

// Reads everything the terminal has sent and decodes it.
void TerminalPlatform::pump() {
    if (screen_ == nullptr) return;
    DecodedEvent decoded[256];
    uint8_t bytes[256];
    pollfd input{STDIN_FILENO, POLLIN, 0};
    while (!inputGone_ && poll(&input, 1, 0) > 0) {
        ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {  // the terminal is gone: as if it had been closed
            inputGone_ = true;
            break;
        }
        const int64_t now = monotonicNs();
        if (source_ == KeySourceKind::Console) {  // key codes, not characters
            KeyEvent events[256];
            const int count = feedConsoleKeys(console_, bytes, static_cast<size_t>(n), events, 256);
            for (int i = 0; i < count; ++i) queueKey(keys_, events[i].virtualKey, events[i].keyDown != 0, true);
            continue;
        }
        takeDecoded(decoded, decodeKeys(decoder_, bytes, static_cast<size_t>(n), now, decoded, 256), now);
    }
    const int64_t now = monotonicNs();
    takeDecoded(decoded, expireKeys(decoder_, now, decoded, 256), now);
}

void TerminalPlatform::takeDecoded(const DecodedEvent* events, int count, int64_t now) {
    for (int i = 0; i < count; ++i) {
        const DecodedEvent& event = events[i];
        switch (event.kind) {
        case DecodedKind::Key: {
            if (event.record && tryWin32_ && source_ != KeySourceKind::Win32) switchToWin32();
            noteKeyEvent(held_, event, now);
            const bool releases = event.record || (source_ == KeySourceKind::Kitty && !event.plain);
            queueKey(keys_, event.key, event.action != KeyAction::Release, releases);
            break;
        }
        case DecodedKind::KittyFlags: kittyAnswered_ = true; break;
        case DecodedKind::DeviceAttributes: attributesAnswered_ = true; break;
        case DecodedKind::FocusOut: releaseAllKeys(held_); break;
        case DecodedKind::FocusIn: break;
        }
    }
}

// Blocks until the terminal sends something, a signal comes or the time is up.
void TerminalPlatform::waitForInput(int timeoutMs) {
    pollfd fds[2] = {{signalWakeFd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    poll(fds, inputGone_ ? 1 : 2, timeoutMs);
    drainSignalWake();
}

// A hang-up or termination, or a terminal that stopped sending.
bool TerminalPlatform::quitRequested() { return terminationSignal() != 0 || inputGone_; }

// Asks which key protocols the terminal has: one that has the kitty protocol
// answers the flags query, one that knows win32-input-mode the mode query,
// each before the device attributes, which every terminal answers. Then
// chooses the key source and sets it up.
void TerminalPlatform::detectKeyProtocol() {
    const char* consoleWhy = nullptr;
    const bool console = consoleKeysAvailable(STDIN_FILENO, *consoleIoctls_, &consoleWhy);
    // The virtual console knows neither, and would show the mode query's last byte.
    writeTerminal(console ? std::string(KittyQuery) : std::string(Win32Query) + KittyQuery);
    const int64_t deadline = monotonicNs() + int64_t{KeyProtocolWaitMs} * 1'000'000;
    for (int64_t now = monotonicNs(); !attributesAnswered_ && now < deadline && !quitRequested();
         now = monotonicNs()) {
        waitForInput(static_cast<int>((deadline - now) / 1'000'000) + 1);
        pump();
    }
    dropKeys();  // keys typed meanwhile belong to no frame
    KeySourceFacts facts{kittyAnswered_, win32AnswerOf(decoder_), false, console, nullptr, consoleWhy};
    // The X keyboard is opened only when it may be chosen.
    const bool better = facts.kitty || facts.win32 == Win32Answer::Yes;
    if (inputChoice_ == InputChoice::X11 || (inputChoice_ == InputChoice::Auto && !better))
        facts.x11 = openSystemXKeys(x_, &facts.x11Why);
    const KeySourceChoice choice = chooseKeySource(inputChoice_, facts);
    if (choice.kind != KeySourceKind::X11 || !choice.ok) closeXKeys(x_);
    if (!choice.ok) {
        inputRefusal_ = std::string("--input ") + inputChoiceWord(inputChoice_) + ": " + choice.refusal;
        return;
    }
    tryWin32_ = choice.tryWin32;
    useKeySource(choice.kind);
}

void TerminalPlatform::useKeySource(KeySourceKind kind) {
    source_ = kind;
    held_.exact = kind == KeySourceKind::Kitty;
    if (kind == KeySourceKind::Kitty) {
        writeTerminal(KittyPush);
        kittyPushed_ = true;
    }
    if (kind == KeySourceKind::Win32 || tryWin32_) {
        writeTerminal(Win32On);
        win32On_ = true;
    }
    if (kind == KeySourceKind::Console) {
        applyKeySourceMode();
        if (console_.repeatDelayMs > 0) setRepeatDelay(held_, console_.repeatDelayMs);
    }
    if (kind == KeySourceKind::X11 && x_.repeatDelayMs > 0) setRepeatDelay(held_, x_.repeatDelayMs);
}

// The first win32-input-mode record came: the terminal has it after all.
void TerminalPlatform::switchToWin32() {
    closeXKeys(x_);
    releaseWindowedKeys(held_);
    source_ = KeySourceKind::Win32;
    tryWin32_ = false;
}

// The console keyboard in medium-raw mode, the terminal's settings to match:
// when the source is taken, and again after a stop gave the keyboard back.
void TerminalPlatform::applyKeySourceMode() {
    if (source_ != KeySourceKind::Console) return;
    const char* why = nullptr;
    // Opened once; again only when a stop has put the keyboard's mode back.
    if ((console_.fd < 0 || !consoleKeysArmed()) && !openConsoleKeys(console_, STDIN_FILENO, *consoleIoctls_, &why)) {
        source_ = KeySourceKind::Guess;  // the keyboard was taken meanwhile: its bytes are text again
        return;
    }
    setKeyboardRestore(restoreConsoleKeysFromSignal);
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) != 0) return;
    makeMediumRawTermios(mode);
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

// Undoes what the key source changed; the name stays for the line after the game.
void TerminalPlatform::giveKeySourceBack() {
    restoreConsoleKeys(console_);
    setKeyboardRestore(nullptr);
    if (win32On_) writeTerminal(Win32Off);
    win32On_ = false;
    closeXKeys(x_);
}
