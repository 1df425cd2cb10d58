/*
 * Makes the Linux console keyboard a key source. openConsoleKeys checks the keyboard mode through
 * a ConsoleIoctls table, records fd, mode and table in static variables the signal path can read,
 * then switches to medium-raw. feedConsoleKeys runs input bytes through decodeMediumRaw and
 * virtualKeyOfConsoleCode and keeps down, seen and tapped flags per virtual key, which
 * endConsoleSample resets after each sample. restoreConsoleKeys or restoreConsoleKeysFromSignal
 * put the saved mode back, flush unread input and clear the shared static record.
 */
#include "host/terminal/console_keys.h"

#include <csignal>

#ifdef __linux__
#include <linux/kd.h>
#include <sys/ioctl.h>
#endif

#include "host/terminal/key_decoder.h"

namespace {

// What the signal path restores; the fd is set last, so a signal sees either
// nothing to do or a whole record.
volatile sig_atomic_t signalFd = -1;
volatile sig_atomic_t signalMode = 0;
const ConsoleIoctls* volatile signalIoctls = nullptr;

void arm(const ConsoleIoctls* ioctls, int fd, int mode) {
    signalIoctls = ioctls;
    signalMode = mode;
    signalFd = fd;
}

// Takes the saved record for one restore; -1 when there is none.
int disarm() {
    int fd = signalFd;
    signalFd = -1;
    return fd;
}

#ifdef __linux__
int realGetMode(int fd, int* mode) { return ioctl(fd, KDGKBMODE, mode); }
int realSetMode(int fd, int mode) { return ioctl(fd, KDSKBMODE, mode); }
int realGetRepeat(int fd, int* delayMs, int* periodMs) {
    kbd_repeat repeat{0, 0};  // zeros ask without changing anything
    if (ioctl(fd, KDKBDREP, &repeat) != 0) return -1;
    *delayMs = repeat.delay;
    *periodMs = repeat.period;
    return 0;
}
#else
// Without Linux every console call fails, so consoleKeysAvailable reports that standard input is
// no virtual console.
int realGetMode(int, int*) { return -1; }
int realSetMode(int, int) { return -1; }
int realGetRepeat(int, int*, int*) { return -1; }
#endif
int realFlushInput(int fd) { return tcflush(fd, TCIFLUSH); }

// Static storage, so the pointer that arm and ConsoleKeys keep stays valid for the whole run.
constexpr ConsoleIoctls RealIoctls{realGetMode, realSetMode, realGetRepeat, realFlushInput};

// Kernel key codes (linux/input-event-codes.h) of the keys with a virtual key.
struct CodeKey {
    uint16_t code;
    uint16_t virtualKey;
};
// Searched linearly by virtualKeyOfConsoleCode; codes not found here go on to the letter and digit
// rows.
constexpr CodeKey CodeKeys[] = {
    {1, Vk::Escape},  {14, VkX::Back},  {15, VkX::Tab},    {28, Vk::Return}, {57, VkX::Space},
    {59, VkX::F1},    {60, VkX::F1 + 1}, {61, Vk::F3},     {62, Vk::F4},     {63, VkX::F1 + 4},
    {64, VkX::F1 + 5}, {65, VkX::F1 + 6}, {66, VkX::F1 + 7}, {67, VkX::F1 + 8}, {68, VkX::F1 + 9},
    {87, VkX::F1 + 10}, {88, VkX::F1 + 11}, {96, Vk::Return},  // keypad Enter
    {12, 0xBD}, {13, 0xBB}, {26, 0xDB}, {27, 0xDD}, {39, 0xBA}, {40, 0xDE}, {41, 0xC0}, {43, 0xDC},
    {51, 0xBC}, {52, 0xBE}, {53, 0xBF},  // punctuation, as kova.conf names it
    {102, VkX::Home}, {103, Vk::Up},    {104, VkX::PageUp}, {105, Vk::Left},  {106, Vk::Right},
    {107, VkX::End},  {108, Vk::Down},  {109, VkX::PageDown}, {110, VkX::Insert}, {111, VkX::Delete},
};
// The letter and digit rows, from their first code.
constexpr char TopRow[] = "QWERTYUIOP";     // 16..25
constexpr char MiddleRow[] = "ASDFGHJKL";   // 30..38
constexpr char BottomRow[] = "ZXCVBNM";     // 44..50
constexpr char Digits[] = "1234567890";     // 2..11

// The row's character is itself the virtual key: code 17 with first 16 gives row[1], 'W', which is
// 87; 0 means outside the row.
uint16_t rowKey(uint16_t code, uint16_t first, const char* row, uint16_t length) {
    return code >= first && code < first + length ? static_cast<uint16_t>(row[code - first]) : 0;
}

}  // namespace

const ConsoleIoctls& realConsoleIoctls() { return RealIoctls; }

uint16_t virtualKeyOfConsoleCode(uint16_t code) {
    for (const CodeKey& entry : CodeKeys)
        if (entry.code == code) return entry.virtualKey;
    uint16_t vk = rowKey(code, 16, TopRow, 10);
    if (vk == 0) vk = rowKey(code, 30, MiddleRow, 9);
    if (vk == 0) vk = rowKey(code, 44, BottomRow, 7);
    if (vk == 0) vk = rowKey(code, 2, Digits, 10);
    return vk == 0 ? VkX::Other : vk;
}

// decoder.length 0 means between events; a byte whose low seven bits are not zero is a whole
// event, while 0 or 0x80 opens a three-byte form kept in decoder across calls.
int decodeMediumRaw(MediumRawDecoder& decoder, const uint8_t* bytes, size_t count, ConsoleKeyEvent* out, int max) {
    int written = 0;
    auto put = [&](uint16_t code, bool down) {
        if (written < max) out[written++] = ConsoleKeyEvent{code, down};
    };
    size_t i = 0;
    while (i < count) {
        const uint8_t b = bytes[i];
        if (decoder.length == 0) {
            if ((b & 0x7F) != 0) put(b & 0x7F, (b & 0x80) == 0);
            else decoder.pending[decoder.length++] = b;  // a three-byte form starts
            ++i;
            continue;
        }
        // i is not advanced, so the same byte is decoded again with length 0.
        if ((b & 0x80) == 0) {  // broken form: drop it, read this byte afresh
            decoder.length = 0;
            continue;
        }
        ++i;
        if (decoder.length == 1) {
            decoder.pending[decoder.length++] = b;
            continue;
        }
        // Bytes 0x00, 0x81, 0x8C give code (1 << 7) | 12 = 140, a press since the first byte lacks
        // 0x80.
        const uint16_t code = static_cast<uint16_t>(((decoder.pending[1] & 0x7F) << 7) | (b & 0x7F));
        if (code != 0) put(code, (decoder.pending[0] & 0x80) == 0);
        decoder.length = 0;
    }
    // Events past `max` are lost, but the decoder state has still advanced over every byte.
    return written;
}

bool consoleKeysAvailable(int fd, const ConsoleIoctls& ioctls, const char** reason) {
    int mode = -1;
    // The ioctl fails on a file that is no console, which is taken to mean no virtual console.
    if (ioctls.getMode(fd, &mode) != 0) {
        *reason = "standard input is not a virtual console";
        return false;
    }
    if (mode != KeyboardMode::Xlate && mode != KeyboardMode::Unicode) {
        *reason = "the console keyboard is in use by another program";
        return false;
    }
    return true;
}

bool openConsoleKeys(ConsoleKeys& keys, int fd, const ConsoleIoctls& ioctls, const char** reason) {
    // Clears every key flag and the decoder; repeat values stay 0 unless the keyboard reports them
    // below.
    keys = ConsoleKeys{};
    keys.fd = -1;
    int mode = -1;
    // The mode is read again here to keep it as the one to restore.
    if (!consoleKeysAvailable(fd, ioctls, reason) || ioctls.getMode(fd, &mode) != 0) return false;
    arm(&ioctls, fd, mode);  // before the switch: a signal right after it restores
    // On refusal the record is cleared again, so a later signal restores nothing.
    if (ioctls.setMode(fd, KeyboardMode::MediumRaw) != 0) {
        disarm();
        *reason = "the console refused medium-raw mode";
        return false;
    }
    keys.ioctls = &ioctls;
    keys.fd = fd;
    keys.savedMode = mode;
    int delayMs = 0;
    int periodMs = 0;
    // Kept only when both values are positive.
    if (ioctls.getRepeat(fd, &delayMs, &periodMs) == 0 && delayMs > 0 && periodMs > 0) {
        keys.repeatDelayMs = delayMs;
        keys.repeatPeriodMs = periodMs;
    }
    return true;
}

int feedConsoleKeys(ConsoleKeys& keys, const uint8_t* bytes, size_t count, KeyEvent* out, int max) {
    ConsoleKeyEvent events[64];
    int written = 0;
    while (count > 0) {
        // At most one event per byte, so a chunk of 64 bytes always fits.
        const size_t chunk = count < 64 ? count : 64;
        // The decoder lives in keys, so a three-byte form split between chunks or calls is
        // finished later.
        const int n = decodeMediumRaw(keys.decoder, bytes, chunk, events, 64);
        for (int i = 0; i < n; ++i) {
            const uint16_t vk = virtualKeyOfConsoleCode(events[i].code);
            // Released before any sample saw it: a tap, down for the next sample.
            if (!events[i].down && keys.down[vk] && !keys.seen[vk]) keys.tapped[vk] = true;
            // Only a fresh press clears seen; auto-repeat presses while down leave it. Press and
            // release between two samples: the release finds down set and seen clear, so tapped
            // holds the key down until endConsoleSample.
            if (events[i].down && !keys.down[vk]) keys.seen[vk] = false;
            keys.down[vk] = events[i].down;
            // Key state above is updated even when the event itself no longer fits in `out`.
            if (written < max) out[written++] = KeyEvent{vk, events[i].down ? uint8_t{1} : uint8_t{0}};
        }
        bytes += chunk;
        count -= chunk;
    }
    return written;
}

void restoreConsoleKeys(ConsoleKeys& keys) {
    // Also makes a second call do nothing.
    if (keys.fd < 0) return;
    const int fd = keys.fd;
    keys.fd = -1;
    for (bool& down : keys.down) down = false;
    for (bool& tapped : keys.tapped) tapped = false;
    // Disarmed only after the restore: a signal in between restores once
    // more (harmless), where disarming first could leave the console raw.
    keys.ioctls->setMode(fd, keys.savedMode);
    keys.ioctls->flushInput(fd);
    disarm();
}

// Both restore paths clear signalFd, so this turns false after either.
bool consoleKeysArmed() { return signalFd >= 0; }

void restoreConsoleKeysFromSignal() {
    const int fd = signalFd;
    const ConsoleIoctls* ioctls = signalIoctls;
    // Nothing armed, or the record was cleared by a restore already done.
    if (fd < 0 || ioctls == nullptr) return;
    ioctls->setMode(fd, signalMode);
    ioctls->flushInput(fd);
    disarm();
}

void makeMediumRawTermios(termios& mode) {
    // No break, parity, CR/NL or flow-control handling of input bytes.
    mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    // Eight-bit characters, so the release bit 0x80 reaches the decoder.
    mode.c_cflag |= CS8;
    // A read returns as soon as one byte is there, with no timer.
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
}

// Every key counts as seen, so a release from now on no longer makes a tap; held keys stay down
// through down[].
void endConsoleSample(ConsoleKeys& keys) {
    for (int k = 0; k < 256; ++k) {
        keys.seen[k] = true;
        keys.tapped[k] = false;
    }
}
