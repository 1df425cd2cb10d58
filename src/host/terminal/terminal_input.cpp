// The terminal platform's input: reading and decoding what the terminal
// sends, the key protocol, held keys and the frame's sample.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/keys.h"
#include "host/terminal/terminal_clock.h"
#include "host/terminal/terminal_platform.h"
#include "host/terminal/terminal_sequences.h"
#include "host/terminal/terminal_signals.h"

namespace {

constexpr int KeyProtocolWaitMs = 1000;

}  // namespace

FrameSample TerminalPlatform::sample(bool waitForEvent) {
    pump();
    const int64_t at = monotonicNs();
    FrameSample sample{};
    sample.input.keys = buttonsDown(bindings_, [&](uint16_t virtualKey) { return isKeyHeld(held_, virtualKey, at); });
    KeyEvent events[MaxFrameEvents];
    const int count = waitForEvent ? readKeyEvents(events, MaxFrameEvents) : takeEvents(events, MaxFrameEvents, false);
    for (int i = 0; i < count; ++i) {
        FrameInput& input = sample.input;
        if (isCommandKey(events[i].virtualKey)) input.events[input.eventCount++] = events[i].virtualKey;
    }
    // Only what the frame has looked at is discarded. Reading input here would
    // drop it unseen: a lone Escape times out 50 ms (three frames) after it
    // was read, often right between the look and the flush.
    keepViewerKeys();
    queued_ = 0;
    sample.quit = quitRequested();
    return sample;
}

// Waits until a key event is queued (frame stepping), then takes them.
int TerminalPlatform::readKeyEvents(KeyEvent* events, int max) {
    while (true) {
        pump();
        if (queued_ > 0 || quitRequested()) break;
        int64_t deadline = keyDecoderDeadline(decoder_);
        int timeoutMs = deadline < 0 ? -1 : static_cast<int>((deadline - monotonicNs()) / 1'000'000) + 1;
        if (sizePoll_.needed && (timeoutMs < 0 || timeoutMs > 1000)) timeoutMs = 1000;
        waitForInput(timeoutMs);
        redrawIfNoted();  // stepping frame by frame: a resize or a continue shows at once
    }
    return takeEvents(events, max, true);
}

// The frame's events, oldest first.
int TerminalPlatform::takeEvents(KeyEvent* events, int max, bool remove) {
    const int count = std::min(std::max(max, 0), queued_);
    std::copy(queue_, queue_ + count, events);
    if (remove) {
        std::copy(queue_ + count, queue_ + queued_, queue_);
        queued_ -= count;
    }
    return count;
}

bool TerminalPlatform::queuedPress(uint16_t virtualKey) const {
    for (int i = 0; i < queued_; ++i)
        if (queue_[i].virtualKey == virtualKey && queue_[i].keyDown) return true;
    return false;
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
        int64_t now = monotonicNs();
        takeDecoded(decoded, decodeKeys(decoder_, bytes, static_cast<size_t>(n), now, decoded, 256), now);
    }
    int64_t now = monotonicNs();
    takeDecoded(decoded, expireKeys(decoder_, now, decoded, 256), now);
}

void TerminalPlatform::takeDecoded(const DecodedEvent* events, int count, int64_t now) {
    for (int i = 0; i < count; ++i) {
        const DecodedEvent& event = events[i];
        switch (event.kind) {
            case DecodedKind::Key:
                noteKeyEvent(held_, event, now);
                if (queued_ < QueueSize) queue_[queued_++] = KeyEvent{event.key, event.action != KeyAction::Release};
                break;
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

// Asks for the kitty keyboard protocol: a terminal that has it answers the
// flags query before the device attributes; the others answer only the latter.
void TerminalPlatform::detectKeyProtocol() {
    writeTerminal(KittyQuery);
    const int64_t deadline = monotonicNs() + int64_t{KeyProtocolWaitMs} * 1'000'000;
    for (int64_t now = monotonicNs(); !attributesAnswered_ && now < deadline && !quitRequested();
         now = monotonicNs()) {
        waitForInput(static_cast<int>((deadline - now) / 1'000'000) + 1);
        pump();
    }
    queued_ = 0;  // keys typed meanwhile belong to no frame
    held_.exact = kittyAnswered_;
    if (kittyAnswered_) {
        writeTerminal(KittyPush);
        kittyPushed_ = true;
    }
}
