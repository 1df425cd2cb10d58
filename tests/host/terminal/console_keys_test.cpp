/*
 * Tests the console keyboard layer in three parts: decoding medium-raw scancode bytes into press
 * and release events, mapping those codes to the game's virtual keys, and switching a virtual
 * console into medium-raw mode and back. The mode ioctls are replaced through a ConsoleIoctls
 * table of functions that act on the global FakeConsole. This lets a test choose the starting
 * mode, refuse the switch, or withhold repeat settings, and count mode changes and flushes.
 * Fixture tests reset the fake in SetUp and run the signal restore in TearDown. The signal path is
 * also driven by a real SIGUSR1 handler.
 */
#include "host/terminal/console_keys.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "core/state/player.h"
#include "host/bindings.h"
#include "host/terminal/key_decoder.h"

namespace {

// A virtual console that exists only in this test: its keyboard mode and
// what was done to it.
struct FakeConsole {
    bool isConsole;
    int mode;
    bool refuseSwitch;
    int delayMs;
    int periodMs;
    // setCalls counts only mode sets that succeeded. A refused switch leaves it unchanged.
    int setCalls;
    int flushes;
};
FakeConsole fake;
constexpr int Fd = 7;

int fakeGetMode(int fd, int* mode) {
    // Every fake call fails unless the console flag is set and the descriptor is Fd.
    if (!fake.isConsole || fd != Fd) return -1;
    *mode = fake.mode;
    return 0;
}
int fakeSetMode(int fd, int mode) {
    // Only the switch into medium-raw can be refused, so switching back always succeeds on a
    // console.
    if (!fake.isConsole || fd != Fd || (fake.refuseSwitch && mode == KeyboardMode::MediumRaw)) return -1;
    fake.mode = mode;
    ++fake.setCalls;
    return 0;
}
int fakeGetRepeat(int fd, int* delayMs, int* periodMs) {
    // A zero delay stands for a keyboard without repeat settings, and the query then fails.
    if (!fake.isConsole || fd != Fd || fake.delayMs == 0) return -1;
    *delayMs = fake.delayMs;
    *periodMs = fake.periodMs;
    return 0;
}
int fakeFlush(int fd) {
    if (fd == Fd) ++fake.flushes;
    return 0;
}
constexpr ConsoleIoctls FakeIoctls{fakeGetMode, fakeSetMode, fakeGetRepeat, fakeFlush};

// Events as text: "105+" press, "105-" release.
std::string decode(MediumRawDecoder& decoder, const std::vector<uint8_t>& bytes, int max = 64) {
    ConsoleKeyEvent events[64];
    const int n = decodeMediumRaw(decoder, bytes.data(), bytes.size(), events, max);
    std::string text;
    for (int i = 0; i < n; ++i) {
        if (!text.empty()) text += ' ';
        text += std::to_string(events[i].code) + (events[i].down ? '+' : '-');
    }
    return text;
}

// Neither half gets an extra space when the other is empty, as when the cut falls at either end.
std::string join(const std::string& a, const std::string& b) { return a.empty() ? b : b.empty() ? a : a + " " + b; }

struct DecodeCase {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string events;
};

// In a single byte, the low seven bits are the code and the high bit marks a release. A code above
// 127 takes three bytes: 0x00 (or 0x80 for a release), then two bytes with the high bit set, each
// carrying seven bits. For example, 0x81 and 0xC8 give 1*128 + 72 = 200, and 0xFF 0xFF gives
// 127*128 + 127 = 16383.
const std::vector<DecodeCase> DecodeCases = {
    {"Left press and release", {105, 105 | 0x80}, "105+ 105-"},
    {"the game's keys", {30, 31, 32, 28, 103, 108, 106, 1, 61, 62}, "30+ 31+ 32+ 28+ 103+ 108+ 106+ 1+ 61+ 62+"},
    {"releases of the game's keys", {0x9e, 0x9f, 0xa0, 0x9c, 0xe7, 0xec, 0xea, 0x81, 0xbd, 0xbe},
     "30- 31- 32- 28- 103- 108- 106- 1- 61- 62-"},
    {"a code above 127: press and release", {0x00, 0x81, 0xc8, 0x80, 0x81, 0xc8}, "200+ 200-"},
    {"the highest code", {0x00, 0xff, 0xff}, "16383+"},
    {"a broken three-byte form: the breaking byte is read afresh", {0x00, 0x81, 0x1e, 0x00, 0x1f}, "30+ 31+"},
    {"a three-byte form of code 0 is dropped", {0x80, 0x80, 0x80, 0x20}, "32+"},
    {"auto-repeat: the press again", {105, 105, 105, 0xe9}, "105+ 105+ 105+ 105-"},
};

TEST(ConsoleKeys, DecodesMediumRawBytes) {
    for (const DecodeCase& c : DecodeCases) {
        MediumRawDecoder decoder{};
        EXPECT_EQ(decode(decoder, c.bytes), c.events) << c.what;
    }
}

TEST(ConsoleKeys, SplitAcrossReadsGivesTheSameEvents) {
    std::vector<uint8_t> all;
    for (const DecodeCase& c : DecodeCases) all.insert(all.end(), c.bytes.begin(), c.bytes.end());
    MediumRawDecoder whole{};
    const std::string expected = decode(whole, all);
    // Every cut point is tried, including both ends. A half-read three-byte form must survive in
    // the decoder between the two calls.
    for (size_t cut = 0; cut <= all.size(); ++cut) {
        MediumRawDecoder decoder{};
        std::string first = decode(decoder, std::vector<uint8_t>(all.begin(), all.begin() + cut));
        ASSERT_EQ(join(first, decode(decoder, std::vector<uint8_t>(all.begin() + cut, all.end()))), expected) << cut;
    }
}

TEST(ConsoleKeys, EventsBeyondTheRoomAreDropped) {
    MediumRawDecoder decoder{};
    // With room for two, the third press and the 200 press are decoded but dropped. The three-byte
    // form is still consumed, so length is back to 0 afterwards.
    EXPECT_EQ(decode(decoder, {30, 31, 32, 0x00, 0x81, 0xc8}, 2), "30+ 31+");
    EXPECT_EQ(decoder.length, 0);
}

TEST(ConsoleKeys, KeyCodesAreTheGamesKeys) {
    const struct {
        uint16_t code;
        uint16_t virtualKey;
    } cases[] = {
        {105, Vk::Left}, {106, Vk::Right}, {103, Vk::Up}, {108, Vk::Down}, {30, Vk::A},   {31, Vk::S},
        {32, Vk::D},     {28, Vk::Return}, {96, Vk::Return}, {1, Vk::Escape}, {61, Vk::F3}, {62, Vk::F4},
        {16, 'Q'},       {50, 'M'},        {11, '0'},     {2, '1'},         {57, VkX::Space}, {200, VkX::Other},
        {0, VkX::Other}, {39, 0xBA}, {53, 0xBF},
    };
    for (const auto& c : cases) EXPECT_EQ(virtualKeyOfConsoleCode(c.code), c.virtualKey) << c.code;
}

class ConsoleKeysSwitch : public ::testing::Test {
protected:
    void SetUp() override { fake = FakeConsole{true, KeyboardMode::Unicode, false, 250, 33, 0, 0}; }
    void TearDown() override { restoreConsoleKeysFromSignal(); }  // leave nothing armed for the next test
    ConsoleKeys keys{};
    const char* reason = "";
};

TEST_F(ConsoleKeysSwitch, OpensOnlyAConsoleWhoseKeyboardIsFree) {
    const struct {
        const char* what;
        bool isConsole;
        int mode;
        bool refuse;
        bool opens;
        const char* reason;
    } cases[] = {
        {"unicode console", true, KeyboardMode::Unicode, false, true, ""},
        {"xlate console", true, KeyboardMode::Xlate, false, true, ""},
        {"not a console", false, KeyboardMode::Unicode, false, false, "standard input is not a virtual console"},
        {"raw: another program has it", true, KeyboardMode::Raw, false, false,
         "the console keyboard is in use by another program"},
        {"off: an X server has it", true, KeyboardMode::Off, false, false,
         "the console keyboard is in use by another program"},
        {"medium-raw already", true, KeyboardMode::MediumRaw, false, false,
         "the console keyboard is in use by another program"},
        {"switch refused", true, KeyboardMode::Unicode, true, false, "the console refused medium-raw mode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake = FakeConsole{c.isConsole, c.mode, c.refuse, 250, 33, 0, 0};
        reason = "";
        // An open succeeds only from Unicode or Xlate. A successful open then has two mode sets
        // after the signal restore: the switch in and the switch back.
        EXPECT_EQ(openConsoleKeys(keys, Fd, FakeIoctls, &reason), c.opens);
        EXPECT_STREQ(reason, c.reason);
        EXPECT_EQ(fake.mode, c.opens ? KeyboardMode::MediumRaw : c.mode);
        // A refused open left nothing for the signal path to put back.
        restoreConsoleKeysFromSignal();
        EXPECT_EQ(fake.mode, c.mode);
        EXPECT_EQ(fake.setCalls, c.opens ? 2 : 0);
        restoreConsoleKeys(keys);
        // The later normal restore leaves the saved mode in place.
        EXPECT_EQ(fake.mode, c.mode);
    }
}

TEST_F(ConsoleKeysSwitch, ReadsTheRepeatSettings) {
    ASSERT_TRUE(openConsoleKeys(keys, Fd, FakeIoctls, &reason));
    EXPECT_EQ(keys.repeatDelayMs, 250);
    EXPECT_EQ(keys.repeatPeriodMs, 33);
    restoreConsoleKeys(keys);
    fake.delayMs = 0;  // a keyboard without auto-repeat settings
    // Missing repeat settings do not stop the open; they leave the delay at 0.
    ASSERT_TRUE(openConsoleKeys(keys, Fd, FakeIoctls, &reason));
    EXPECT_EQ(keys.repeatDelayMs, 0);
    restoreConsoleKeys(keys);
}

TEST_F(ConsoleKeysSwitch, FeedsHeldKeysAndKeyEvents) {
    ASSERT_TRUE(openConsoleKeys(keys, Fd, FakeIoctls, &reason));
    const KeyBindings bindings = defaultBindings();
    // One frame's sample, as the platform reads it.
    auto held = [&] {
        // Buttons are read from the keys held, and then the sample is closed, as one frame's read
        // does.
        const ButtonBits bits = buttonsDown(bindings, [&](uint16_t key) { return consoleKeyDown(keys, key); });
        endConsoleSample(keys);
        return bits;
    };
    KeyEvent events[8];
    const uint8_t press[] = {105, 30, 0x00, 0x81};  // Left, A, and half a three-byte form
    // The half form decodes to nothing yet, so only Left and A give events.
    ASSERT_EQ(feedConsoleKeys(keys, press, sizeof press, events, 8), 2);
    EXPECT_EQ(held(), BtnLeft | BtnA);
    EXPECT_EQ(events[0].virtualKey, Vk::Left);
    EXPECT_EQ(events[0].keyDown, 1);

    const uint8_t more[] = {0xc8, 105, 0x9e, 1, 0x81};  // the form's end, Left repeats, A up, Escape down and up
    // The five events are the completed code 200, Left's repeat, A's release, and Escape's press
    // and release (0x81 is 1 with the release bit). Only Left is still held.
    ASSERT_EQ(feedConsoleKeys(keys, more, sizeof more, events, 8), 5);
    EXPECT_EQ(held(), BtnLeft);
    EXPECT_EQ(events[0].virtualKey, VkX::Other);
    EXPECT_EQ(events[3].virtualKey, Vk::Escape);
    EXPECT_EQ(events[3].keyDown, 1);
    EXPECT_EQ(events[4].keyDown, 0);

    // More events than there is room for: the rest are dropped, their keys still count.
    const uint8_t many[] = {61, 61, 61, 0xe9, 31};
    // The F3 presses fill the room of two. Left's release and S's press are decoded past that
    // point and still change what is held.
    EXPECT_EQ(feedConsoleKeys(keys, many, sizeof many, events, 2), 2);
    EXPECT_EQ(held(), BtnS);

    // Rebound keys are read as bound.
    KeyBindings rebound = defaultBindings();
    std::string error;
    ASSERT_TRUE(parseBindings("left = J\n", "kova.conf", rebound, error)) << error;
    // Code 36 is the key this test binds as J. With left rebound to it, J gives BtnLeft while S
    // stays held from before.
    const uint8_t j[] = {36};
    feedConsoleKeys(keys, j, 1, events, 8);
    EXPECT_EQ(buttonsDown(rebound, [&](uint16_t key) { return consoleKeyDown(keys, key); }), BtnLeft | BtnS);
    endConsoleSample(keys);

    // A tap between two samples (Right down and up) is held for one sample.
    const uint8_t tap[] = {106, 106 | 0x80};
    feedConsoleKeys(keys, tap, sizeof tap, events, 8);
    // Right was pressed and released before this sample, yet it reads as held here. It is gone in
    // the next sample.
    EXPECT_EQ(held(), BtnRight | BtnS);
    EXPECT_EQ(held(), BtnS);

    restoreConsoleKeys(keys);
    // After the restore, no key reads as held.
    EXPECT_EQ(held(), 0);
}

// SIGUSR1 runs the same restore a fatal signal would.
void restoreOnSignal(int) { restoreConsoleKeysFromSignal(); }

// Every way out puts the saved mode back, once or harmlessly twice, and
// flushes the key codes nobody read.
TEST_F(ConsoleKeysSwitch, EveryExitPathRestoresTheKeyboard) {
    enum Step { Restore, SignalRestore, RealSignal };
    const struct {
        const char* what;
        std::vector<Step> steps;
        // switchBacks is how many times the mode is set back, and each set back also flushes once.
        int switchBacks;
    } cases[] = {
        {"restore", {Restore}, 1},
        {"restore twice", {Restore, Restore}, 1},
        {"fatal signal", {SignalRestore}, 1},
        {"a real signal", {RealSignal}, 1},
        {"fatal signal, then the normal way out", {SignalRestore, Restore}, 2},
        {"the normal way out, then a signal", {Restore, RealSignal}, 1},
    };
    struct sigaction action{};
    action.sa_handler = restoreOnSignal;
    struct sigaction previous{};
    // The previous SIGUSR1 action is saved here and put back once the cases are done.
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake = FakeConsole{true, KeyboardMode::Xlate, false, 250, 33, 0, 0};
        ASSERT_TRUE(openConsoleKeys(keys, Fd, FakeIoctls, &reason));
        ASSERT_EQ(fake.mode, KeyboardMode::MediumRaw);
        for (Step step : c.steps) {
            if (step == Restore) restoreConsoleKeys(keys);
            if (step == SignalRestore) restoreConsoleKeysFromSignal();
            if (step == RealSignal) raise(SIGUSR1);
            // After any step, the console is in its saved Xlate mode.
            EXPECT_EQ(fake.mode, KeyboardMode::Xlate);
        }
        EXPECT_EQ(fake.setCalls, 1 + c.switchBacks);
        EXPECT_EQ(fake.flushes, c.switchBacks);
    }
    sigaction(SIGUSR1, &previous, nullptr);
}

TEST(ConsoleKeysTermios, KeyCodesPassUnchanged) {
    termios mode{};
    mode.c_iflag = ICRNL | IXON | ISTRIP | INLCR | BRKINT;
    mode.c_lflag = ISIG | ICANON | ECHO | IEXTEN;
    mode.c_cflag = CS7 | PARENB;
    // This clears CR/NL translation, flow control, bit stripping, break handling, signal keys,
    // canonical input and echo. It also sets 8-bit characters without parity, and VMIN 1 lets a
    // read return after a single byte.
    makeMediumRawTermios(mode);
    EXPECT_EQ(mode.c_iflag & (ICRNL | IXON | ISTRIP | INLCR | BRKINT), 0u);
    EXPECT_EQ(mode.c_lflag & (ISIG | ICANON | ECHO | IEXTEN), 0u);
    EXPECT_EQ(mode.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(mode.c_cflag & PARENB, 0u);
    EXPECT_EQ(mode.c_cc[VMIN], 1);
}

}  // namespace
