/*
 * Tests the terminal key decoder by feeding it byte strings and comparing the events it yields,
 * written as short text, with expected strings. `feed` runs decodeKeys at a given time into a
 * 256-slot buffer, `expire` runs expireKeys, and `describe` with `name` turns the events into text
 * such as "Left+ Left-". The Cases table is checked first with a fresh decoder per case, then
 * joined together and split at every offset, and finally fed one byte per read, so that partial
 * sequences must carry over between reads. The timeout tests step the clock from T0 by
 * EscapeTimeoutNs to separate a lone Escape from the start of a sequence.
 */
#include "host/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/platform.h"

namespace {

// Base time for every read. The tests compare deadlines against T0 + EscapeTimeoutNs, so a nonzero
// base keeps them apart from zero and from the -1 that means no deadline.
constexpr int64_t T0 = 1'000'000'000;

// Events as short text: "Left+" press, "Left*" repeat, "Left-" release,
// "?u" the kitty flags answer, "?c" device attributes, "focus-in"/"focus-out".
std::string name(uint16_t vk) {
    switch (vk) {
        case Vk::Return: return "Enter";
        case Vk::Escape: return "Esc";
        case Vk::Left: return "Left";
        case Vk::Up: return "Up";
        case Vk::Right: return "Right";
        case Vk::Down: return "Down";
        case Vk::F3: return "F3";
        case Vk::F4: return "F4";
        case VkX::Space: return "Space";
        case VkX::Tab: return "Tab";
        case VkX::Back: return "Back";
        case VkX::Home: return "Home";
        case VkX::Delete: return "Del";
        case VkX::F1: return "F1";
        // The function keys are taken as consecutive codes from F1, so F1 + 4 is F5 and F1 + 11 is
        // F12.
        case VkX::F1 + 4: return "F5";
        case VkX::F1 + 11: return "F12";
        case VkX::Other: return "Other";
        default: break;
    }
    // Letters and digits are their own ASCII codes, so they print as one character. Any other key
    // prints as "vk" plus its number, so an unexpected key still shows up readably in a failure
    // message.
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return std::string(1, static_cast<char>(vk));
    return "vk" + std::to_string(vk);
}

std::string describe(const DecodedEvent* events, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const DecodedEvent& e = events[i];
        // A space goes only between events, so no events give the empty string that the cases use
        // for "nothing".
        if (!text.empty()) text += ' ';
        switch (e.kind) {
            // `continue` skips the key name and action suffix, which only key events carry.
            case DecodedKind::KittyFlags: text += "?u"; continue;
            case DecodedKind::DeviceAttributes: text += "?c"; continue;
            case DecodedKind::FocusIn: text += "focus-in"; continue;
            case DecodedKind::FocusOut: text += "focus-out"; continue;
            case DecodedKind::Key: break;
        }
        text += name(e.key);
        // Any action that is neither Press nor Repeat prints as '-'.
        text += e.action == KeyAction::Press ? '+' : e.action == KeyAction::Repeat ? '*' : '-';
    }
    return text;
}

// 256 slots is more than any input here decodes to; only the first n that decodeKeys reports are
// described.
std::string feed(KeyDecoder& decoder, const std::string& bytes, int64_t now = T0) {
    DecodedEvent events[256];
    int n = decodeKeys(decoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now, events, 256);
    return describe(events, n);
}

std::string expire(KeyDecoder& decoder, int64_t now) {
    DecodedEvent events[4];
    return describe(events, expireKeys(decoder, now, events, 4));
}

std::string join(const std::string& a, const std::string& b) {
    // Empty halves are skipped, so a read that yields nothing adds no stray space and split
    // results compare equal to whole ones.
    return a.empty() ? b : b.empty() ? a : a + " " + b;
}

struct Case {
    const char* what;
    std::string bytes;
    std::string events;
};

// Each entry holds the bytes of one read and the exact events they must give, with "" meaning
// none. Every entry ends on a complete form.
const std::vector<Case> Cases = {
    {"letters in either case are one key", "aAsSdD", "A+ A+ S+ S+ D+ D+"},
    {"Enter as CR or LF", "\r\n", "Enter+ Enter+"},
    {"Ctrl+C and Ctrl+Z are keys", "\x03\x1a", "C+ Z+"},
    {"space, tab, backspace", " \t\x7f", "Space+ Tab+ Back+"},
    {"CSI arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", "Up+ Down+ Right+ Left+"},
    {"SS3 arrows", "\x1bOA\x1bOD", "Up+ Left+"},
    {"arrows with modifiers", "\x1b[1;5A\x1b[1;2C", "Up+ Right+"},
    {"F3 and F4 as SS3", "\x1bOR\x1bOS", "F3+ F4+"},
    {"F3 and F4 as CSI ~", "\x1b[13~\x1b[14~", "F3+ F4+"},
    {"F3 and F4 with modifiers", "\x1b[1;2R\x1b[1;5S\x1b[13;3~", "F3+ F4+ F3+"},
    {"F3 and F4 on the Linux console", "\x1b[[C\x1b[[D\x1b[[A", "F3+ F4+ F1+"},
    {"other function keys", "\x1b[15~\x1b[24~\x1b[3~\x1b[H", "F5+ F12+ Del+ Home+"},
    {"kitty letter press, repeat, release", "\x1b[97u\x1b[97;1:2u\x1b[97;1:3u", "A+ A* A-"},
    {"kitty shifted letter", "\x1b[97;2u\x1b[115;2:3u", "A+ S-"},
    {"kitty lock bits do not matter", "\x1b[100;65u\x1b[100;129:3u", "D+ D-"},
    {"kitty Escape and Enter", "\x1b[27u\x1b[27;1:3u\x1b[13u\x1b[13;1:3u", "Esc+ Esc- Enter+ Enter-"},
    {"kitty arrows", "\x1b[D\x1b[1;1:2D\x1b[1;1:3D\x1b[1;1:3A", "Left+ Left* Left- Up-"},
    {"kitty F3 and F4", "\x1b[13~\x1b[13;1:3~\x1b[S\x1b[1;1:3S", "F3+ F3- F4+ F4-"},
    {"kitty Ctrl+C", "\x1b[99;5u\x1b[99;5:3u", "C+ C-"},
    {"kitty keypad arrows and Enter", "\x1b[57417u\x1b[57414;1:3u", "Left+ Enter-"},
    {"modifier and lock keys are ignored", "\x1b[57441u\x1b[57441;2:3u\x1b[57358u", ""},
    {"kitty text field is skipped", "\x1b[97;1;97u", "A+"},
    {"kitty flags answer", "\x1b[?11u", "?u"},
    {"device attributes answer", "\x1b[?62;22;52c", "?c"},
    {"device attributes answer of 36 bytes (xterm)", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c" "a", "?c A+"},
    {"device attributes answer of many features", "\x1b[?65;1;2;3;4;6;7;8;9;12;14;15;16;17;18;21;22;23;24;28;29;32;42;44;52c",
     "?c"},
    {"focus events", "\x1b[I\x1b[O", "focus-in focus-out"},
    {"Alt+letter is the letter", "\x1b" "a", "A+"},
    {"Escape Escape", "\x1b\x1b[A", "Esc+ Up+"},
    {"a UTF-8 character is one other key", "\xc3\xa9\xe2\x82\xac", "Other+ Other+"},
    {"stray continuation bytes are skipped", "\x80\xbf" "a", "A+"},
    {"broken UTF-8 keeps the byte that broke it", "\xe2\x82" "a", "A+"},
    {"unknown CSI finals are skipped", "\x1b[5;6X\x1b[>1u" "a", "A+"},
    {"a cursor report is not F3", "\x1b[12;40R" "d", "D+"},
    {"intermediate bytes are skipped", "\x1b[1 q" "s", "S+"},
    {"an interrupted sequence is dropped", "\x1b[12\x1b[D", "Left+"},
    {"an overlong sequence is dropped whole", "\x1b[" + std::string(300, '1') + "A" + "s", "S+"},
    {"win32 Left down and up", "\x1b[37;75;0;1;256;1_\x1b[37;75;0;0;256;1_", "Left+ Left-"},
    {"win32 Escape, a letter, F3 and F4", "\x1b[27;1;27;1;0;1_\x1b[65;30;97;1;0;1_\x1b[114;61;0;1;0;1_\x1b[115;62;0;0;0;1_",
     "Esc+ A+ F3+ F4-"},
    {"win32 omitted fields take their defaults", "\x1b[37;;;1_\x1b[37_\x1b[40;;;1;;_\x1b[38;72;0;1_", "Left+ Left- Down+ Up+"},
    {"win32 a repeated down record is another press", "\x1b[39;77;0;1;256;1_\x1b[39;77;0;1;256;3_", "Right+ Right+"},
    {"win32 a record without a virtual key is its character", "\x1b[0;0;100;1;0;1_\x1b[0;0;233;1;0;1_\x1b[0;0;0;1_",
     "D+ Other+"},
    {"win32 modifier and lock keys are ignored", "\x1b[16;42;0;1;16;1_\x1b[162;29;0;0;8;1_\x1b[20;58;0;1;128;1_", ""},
    {"win32 a virtual key out of range is another key", "\x1b[70000;0;0;1;0;1_\x1b[99999999999;0;0;0_", "Other+ Other-"},
    {"win32 sub-parameters do not shift the fields", "\x1b[37:5;75;0;1:9;256;1_", "Left+"},
    {"win32 mode answer is no key", "\x1b[?9001;1$y\x1b[?9001;2$y", ""},
    {"another mode's answer is skipped", "\x1b[?2004;2$y" "a", "A+"},
    {"a record cut short by another is dropped", "\x1b[37;75;0\x1b[40;80;0;1;256;1_", "Down+"},
    {"an overlong record is dropped whole", "\x1b[37;75;0;1;256;" + std::string(200, '1') + "_" + "s", "S+"},
    {"an empty record is skipped", "\x1b[_" "d", "D+"},
};

TEST(KeyDecoder, DecodesEachForm) {
    for (const Case& c : Cases) {
        KeyDecoder decoder{};
        EXPECT_EQ(feed(decoder, c.bytes), c.events) << c.what;
        // A length of 0 shows the decoder is not holding back any tail while waiting for more
        // bytes or for the timeout.
        EXPECT_EQ(decoder.length, 0) << c.what << ": bytes left pending";
    }
}

// Any split of the input across reads gives the events of reading it whole.
TEST(KeyDecoder, SplitAcrossReadsGivesTheSameEvents) {
    // The reference is the whole input decoded in one read, not the table's strings joined, so the
    // cases also run back to back with no reset between them.
    std::string all;
    for (const Case& c : Cases) all += c.bytes;
    KeyDecoder whole{};
    const std::string expected = feed(whole, all);
    // The cut runs from 0 through size inclusive, so an empty first or last read is covered.
    // ASSERT stops at the first bad cut instead of reporting hundreds of them.
    for (size_t cut = 0; cut <= all.size(); ++cut) {
        KeyDecoder decoder{};
        std::string first = feed(decoder, all.substr(0, cut));
        std::string got = join(first, feed(decoder, all.substr(cut)));
        ASSERT_EQ(got, expected) << "cut at " << cut;
    }
    KeyDecoder bytewise{};
    std::string got;
    // Every byte is its own read, so each multi-byte form is held across as many reads as it has
    // bytes.
    for (char ch : all) got = join(got, feed(bytewise, std::string(1, ch)));
    EXPECT_EQ(got, expected);
}

// A lone Escape gives nothing at first, because it may begin a sequence. At one ns before the
// deadline it is still held; at the deadline it becomes Esc+, and the -1 deadline shows nothing is
// pending after that.
TEST(KeyDecoder, LoneEscapeAfterTheTimeout) {
    KeyDecoder decoder{};
    EXPECT_EQ(feed(decoder, "\x1b"), "");
    EXPECT_EQ(keyDecoderDeadline(decoder), T0 + EscapeTimeoutNs);
    EXPECT_EQ(expire(decoder, T0 + EscapeTimeoutNs - 1), "");
    EXPECT_EQ(expire(decoder, T0 + EscapeTimeoutNs), "Esc+");
    EXPECT_EQ(keyDecoderDeadline(decoder), -1);
}

TEST(KeyDecoder, EscapeFollowedInTimeIsASequence) {
    KeyDecoder decoder{};
    EXPECT_EQ(feed(decoder, "\x1b"), "");
    // Bytes arriving within the timeout finish the sequence. The later expiry then finds nothing
    // pending and yields no Escape.
    EXPECT_EQ(feed(decoder, "[A", T0 + EscapeTimeoutNs / 2), "Up+");
    EXPECT_EQ(expire(decoder, T0 + 2 * EscapeTimeoutNs), "");
}

TEST(KeyDecoder, UnfinishedSequenceExpiresWithoutAKey) {
    KeyDecoder decoder{};
    // An unfinished CSI is discarded at the deadline without a key. The next "A" then decodes as a
    // plain letter rather than as the sequence's final byte.
    EXPECT_EQ(feed(decoder, "\x1b[1;"), "");
    EXPECT_EQ(expire(decoder, T0 + EscapeTimeoutNs), "");
    EXPECT_EQ(feed(decoder, "A", T0 + EscapeTimeoutNs), "A+");
}

// What the terminal showed of win32-input-mode, one read split anywhere.
TEST(KeyDecoder, Win32InputModeIsSeenFromTheAnswerOrARecord) {
    // Per the cases, an answer of 1 or 2 for mode 9001 means the mode is available, while 0 or 4
    // only marks it answered. Any record marks it available, even after an unknown answer. Answers
    // for other modes, and an Escape breaking the answer, set neither flag.
    const struct {
        const char* what;
        std::string bytes;
        bool answered;
        bool records;
        bool has;
    } cases[] = {
        {"nothing yet", "\x1b[?62;22c", false, false, false},
        {"answer: set", "\x1b[?9001;1$y", true, false, true},
        {"answer: reset, so it can be set", "\x1b[?9001;2$y", true, false, true},
        {"answer: unknown mode", "\x1b[?9001;0$y", true, false, false},
        {"answer: always reset", "\x1b[?9001;4$y", true, false, false},
        {"another mode's answer", "\x1b[?9000;1$y\x1b[?2004;1$y", false, false, false},
        {"a record of a modifier key", "\x1b[16;42;0;1;16;1_", false, true, true},
        {"a record after an unknown answer", "\x1b[?9001;0$y\x1b[37;75;0;1;256;1_", true, true, true},
        {"garbage ending in the final", "\x1b[?9001;1\x1b$y", false, false, false},
    };
    for (const auto& c : cases) {
        // Each cut gives two reads, so both flags must survive a split anywhere in an answer or a
        // record.
        for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            KeyDecoder decoder{};
            feed(decoder, c.bytes.substr(0, cut));
            feed(decoder, c.bytes.substr(cut));
            EXPECT_EQ(decoder.win32Answered, c.answered) << c.what << ", cut at " << cut;
            EXPECT_EQ(decoder.win32Records, c.records) << c.what << ", cut at " << cut;
            EXPECT_EQ(hasWin32InputMode(decoder), c.has) << c.what << ", cut at " << cut;
        }
    }
}

TEST(KeyDecoder, EventsBeyondTheRoomAreDropped) {
    KeyDecoder decoder{};
    const std::string bytes(10, 'a');
    DecodedEvent events[3];
    // Ten letters with room for three return 3. The decoder's length of 0 shows the events that
    // did not fit are dropped, not kept pending for a later call.
    EXPECT_EQ(decodeKeys(decoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), T0, events, 3), 3);
    EXPECT_EQ(decoder.length, 0);
}

}  // namespace
