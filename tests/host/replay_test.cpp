/*
 * Tests the text replay format: parseReplay turns text into a Replay (optional seed, runs of
 * frames with key bits and key events, total frame count), formatReplayHeader and formatReplayRun
 * write text that parses back, parseNumber reads bounded numbers, and loadReplay reads a file
 * through the same parser. Every failure is checked by its exact message, which starts with the
 * file name and, where a line is at fault, its line number. Each parseReplay call here gets a
 * fresh or reused Replay and error string, so the checks do not rely on earlier calls clearing
 * state.
 */
#include "support/temp_dir.h"
#include "host/replay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>


#include "core/state/player.h"
#include "host/platform.h"

namespace {

// A run as the tests write it: count, key bits, event keys.
struct KeyRun {
    uint32_t count;
    uint8_t keys;
    std::vector<uint16_t> events;
};

// Copies only the first eventCount entries of each run's fixed event array into a vector, so
// unused slots never affect comparisons.
std::vector<KeyRun> runsOf(const Replay& replay) {
    std::vector<KeyRun> runs;
    for (const ReplayRun& r : replay.runs)
        runs.push_back({r.count, r.input.keys, std::vector<uint16_t>(r.input.events, r.input.events + r.input.eventCount)});
    return runs;
}

bool operator==(const KeyRun& a, const KeyRun& b) { return a.count == b.count && a.keys == b.keys && a.events == b.events; }

// Lets gtest print a KeyRun when a comparison fails, with keys and event codes in hex.
std::ostream& operator<<(std::ostream& out, const KeyRun& r) {
    out << "{" << r.count << ", 0x" << std::hex << int(r.keys) << std::dec << ", [";
    for (uint16_t e : r.events) out << " 0x" << std::hex << e << std::dec;
    return out << " ]}";
}

TEST(Replay, ParsesGoodFiles) {
    struct Case {
        const char* name;
        std::string text;
        bool hasSeed;
        uint32_t seed;
        std::vector<KeyRun> runs;
    };
    // Each case also checks totalFrames as the sum of the expected counts. For example, "seed
    // 0x1F" gives seed 31, and hasSeed stays true for "seed 0", so a zero seed is told apart from
    // no seed.
    const std::vector<Case> cases = {
        {"header only", "kova-replay 1\n", false, 0, {}},
        {"no final newline", "kova-replay 1\n7 -", false, 0, {{7, 0, {}}}},
        {"comments, blanks, trimming, CRLF, BOM",
         "\xEF\xBB\xBF# made by hand\n\n  kova-replay 1 \r\n\t# seed next\n  seed   0x1F\r\n\n 3 \t LEFT+a \r\n",
         true, 31, {{3, BtnLeft | BtnA, {}}}},
        {"every polled key", "kova-replay 1\n1 left+right+up+down+a+s+d+enter\n", false, 0, {{1, 0xFF, {}}}},
        {"key bits", "kova-replay 1\n1 enter\n1 d\n1 s\n1 a\n1 left\n1 right\n1 down\n1 up\n", false, 0,
         {{1, 0x01, {}}, {1, 0x02, {}}, {1, 0x04, {}}, {1, 0x08, {}}, {1, 0x10, {}}, {1, 0x20, {}}, {1, 0x40, {}},
          {1, 0x80, {}}}},
        {"events keep their order", "kova-replay 1\n2 Esc+Left+F4+f3+f4\n", false, 0,
         {{2, BtnLeft, {Vk::Escape, Vk::F4, Vk::F3, Vk::F4}}}},
        {"eight events", "kova-replay 1\n1 f3+f4+f3+f4+f3+f4+f3+esc\n", false, 0,
         {{1, 0, {Vk::F3, Vk::F4, Vk::F3, Vk::F4, Vk::F3, Vk::F4, Vk::F3, Vk::Escape}}}},
        {"largest seed and count", "kova-replay 1\nseed 4294967295\n100000000 -\n", true, 0xFFFFFFFFu,
         {{100000000, 0, {}}}},
        {"seed 0 counts as given", "kova-replay 1\nseed 0\n", true, 0, {}},
        {"leading zeros", "kova-replay 1\nseed 0x0000000A\n0005 -\n", true, 10, {{5, 0, {}}}},
    };
    // The name is streamed into each failure message so one failing case can be told from the
    // rest.
    for (const Case& c : cases) {
        Replay replay;
        std::string error;
        ASSERT_TRUE(parseReplay(c.text, "t.txt", replay, error)) << c.name << ": " << error;
        EXPECT_EQ(replay.hasSeed, c.hasSeed) << c.name;
        EXPECT_EQ(replay.seed, c.seed) << c.name;
        EXPECT_EQ(runsOf(replay), c.runs) << c.name;
        uint64_t total = 0;
        for (const KeyRun& r : c.runs) total += r.count;
        EXPECT_EQ(replay.totalFrames, total) << c.name;
    }
}

TEST(Replay, RejectsBadFilesWithFileAndLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The key list appended to every unknown-key message; it names the accepted keys in the order
    // the formatter writes them.
    const std::string keyList = " (keys: left right up down a s d enter esc f3 f4)";
    const std::string seedError = "expected seed N, N from 0 to 4294967295 (decimal or 0x-hex)";
    const std::vector<Case> cases = {
        {"", "t.txt:1: no \"kova-replay 1\" header"},
        {"# nothing\n\n", "t.txt:2: no \"kova-replay 1\" header"},
        {"kova-replay 2\n", "t.txt:1: expected \"kova-replay 1\", found 'kova-replay 2'"},
        {"kova-replay  1\n", "t.txt:1: expected \"kova-replay 1\", found 'kova-replay  1'"},
        {"\n# x\n10 -\n", "t.txt:3: expected \"kova-replay 1\", found '10 -'"},
        {"kova-replay 1\n5 lift\n", "t.txt:2: unknown key 'lift'" + keyList},
        {"kova-replay 1\n5 -+left\n", "t.txt:2: unknown key '-'" + keyList},
        {"kova-replay 1\n5 left++a\n", "t.txt:2: empty key name in 'left++a'"},
        {"kova-replay 1\n5 +left\n", "t.txt:2: empty key name in '+left'"},
        {"kova-replay 1\n5 left+\n", "t.txt:2: empty key name in 'left+'"},
        {"kova-replay 1\n0 -\n", "t.txt:2: COUNT '0' is not from 1 to 100000000"},
        {"kova-replay 1\n100000001 -\n", "t.txt:2: COUNT '100000001' is not from 1 to 100000000"},
        {"kova-replay 1\n99999999999999999999999 -\n",
         "t.txt:2: COUNT '99999999999999999999999' is not from 1 to 100000000"},
        {"kova-replay 1\n0x10 -\n", "t.txt:2: COUNT '0x10' is not from 1 to 100000000"},
        {"kova-replay 1\n-5 left\n", "t.txt:2: expected COUNT KEYS, found '-5'"},
        {"kova-replay 1\nleft 5\n", "t.txt:2: expected COUNT KEYS, found 'left'"},
        {"kova-replay 1\n5\n", "t.txt:2: missing KEYS after COUNT (\"-\" for none)"},
        {"kova-replay 1\n5 left right\n", "t.txt:2: unexpected 'right' after KEYS (join keys with +)"},
        {"kova-replay 1\n1 -\nseed 3\n", "t.txt:3: seed must come before the first frame line"},
        {"kova-replay 1\nseed 1\nseed 2\n", "t.txt:3: seed given twice"},
        {"kova-replay 1\nseed\n", "t.txt:2: " + seedError},
        {"kova-replay 1\nseed 1 2\n", "t.txt:2: " + seedError},
        {"kova-replay 1\nseed -1\n", "t.txt:2: " + seedError},
        {"kova-replay 1\nseed 4294967296\n", "t.txt:2: " + seedError},
        {"kova-replay 1\nseed 0x1FFFFFFFF\n", "t.txt:2: " + seedError},
        {"kova-replay 1\n1 esc+esc+esc+esc+esc+esc+esc+esc+esc\n", "t.txt:2: more than 8 key events in one line"},
        {"kova-replay 1\n1 caf\xC3\xA9\x01\n", "t.txt:2: unknown key 'caf\xC3\xA9?'" + keyList},
        // C1 controls, whether UTF-8 encoded or raw bytes, never reach the terminal.
        {"kova-replay 1\n1 x\xC2\x9B" "2J\xC2\x85y\xC2\xA0\n", "t.txt:2: unknown key 'x?2J?y\xC2\xA0'" + keyList},
        {"kova-replay 1\n1 \x9B" "31m\xFF\xE2\x82\n", "t.txt:2: unknown key '?31m?" "?" "?'" + keyList},
        {"kova-replay 1\n1 \xE0\x80\x9B\xED\xA0\x80\n", "t.txt:2: unknown key '?" "?" "?" "?" "?" "?'" + keyList},
        // Cut at 40 characters, never inside one.
        {"kova-replay 1\n1 " + std::string(39, 'e') + "\xC3\xA9\xC3\xA9\n",
         "t.txt:2: unknown key '" + std::string(39, 'e') + "\xC3\xA9...'" + keyList},
    };
    for (const Case& c : cases) {
        Replay replay;
        std::string error;
        // Reuses nothing between cases, so each error string comes from this call alone.
        EXPECT_FALSE(parseReplay(c.text, "t.txt", replay, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(Replay, LimitsLineLengthFramesAndLines) {
    Replay replay;
    std::string error;
    // Exactly MaxReplayLineLength characters is accepted; one more character gives the length
    // error.
    const std::string longest = "#" + std::string(MaxReplayLineLength - 1, 'x');
    EXPECT_TRUE(parseReplay("kova-replay 1\n" + longest + "\n", "t.txt", replay, error)) << error;
    EXPECT_FALSE(parseReplay("kova-replay 1\n" + longest + "x\n", "t.txt", replay, error));
    EXPECT_EQ(error, "t.txt:2: line longer than 4096 characters");

    // 42 full lines fit in 2^32 - 1 frames, the 43rd does not.
    std::string text = "kova-replay 1\n";
    for (int i = 0; i < 42; ++i) text += "100000000 -\n";
    ASSERT_TRUE(parseReplay(text, "t.txt", replay, error)) << error;
    EXPECT_EQ(replay.totalFrames, 4200000000u);
    EXPECT_FALSE(parseReplay(text + "100000000 -\n", "t.txt", replay, error));
    EXPECT_EQ(error, "t.txt:44: more than 4294967295 frames in all");
    EXPECT_TRUE(parseReplay(text + "94967295 -\n", "t.txt", replay, error)) << error;

    std::string many = "kova-replay 1\n";
    for (size_t i = 0; i <= MaxReplayRuns; ++i) many += "1 -\n";
    EXPECT_FALSE(parseReplay(many, "t.txt", replay, error));
    EXPECT_EQ(error, "t.txt:1000002: more than 1000000 frame lines");

    // A file of only newlines is refused for its size alone, so that error carries no line number.
    std::string huge(MaxReplayFileSize + 1, '\n');
    EXPECT_FALSE(parseReplay(huge, "t.txt", replay, error));
    EXPECT_EQ(error, "t.txt: file larger than 64 MiB");
}

TEST(Replay, FormatsWhatItParses) {
    EXPECT_EQ(formatReplayHeader(0x1234), "kova-replay 1\nseed 4660\n");
    EXPECT_EQ(formatReplayRun(ReplayRun{1, FrameInput{}}), "1 -\n");
    FrameInput input{};
    input.keys = BtnA | BtnLeft | BtnEnter;
    input.eventCount = 2;
    input.events[0] = Vk::F4;
    input.events[1] = Vk::Escape;
    // Keys come out in a fixed order (left, a, enter) whatever the order of the bits, and the
    // events follow in their stored order.
    EXPECT_EQ(formatReplayRun(ReplayRun{250, input}), "250 left+a+enter+f4+esc\n");

    // Every key byte, and event lists of every length, survive a round trip.
    std::string text = formatReplayHeader(0xFFFFFFFFu);
    std::vector<KeyRun> expected;
    const uint16_t eventKeys[3] = {Vk::Escape, Vk::F3, Vk::F4};
    for (int keys = 0; keys < 256; ++keys) {
        // Key byte 255 uses the largest count, so the round trip also covers MaxReplayCount. The
        // other bytes use counts from 1 upward.
        KeyRun run{keys == 255 ? MaxReplayCount : static_cast<uint32_t>(keys + 1), static_cast<uint8_t>(keys), {}};
        // keys % (MaxFrameEvents + 1) gives every event count from none to the maximum; with the
        // 8-event limit, byte 10 gets one event, eventKeys[(10 + 0) % 3], which is F3.
        for (int e = 0; e < keys % (MaxFrameEvents + 1); ++e) run.events.push_back(eventKeys[(keys + e) % 3]);
        ReplayRun r{run.count, FrameInput{run.keys, static_cast<uint8_t>(run.events.size()), {}}};
        for (size_t e = 0; e < run.events.size(); ++e) r.input.events[e] = run.events[e];
        text += formatReplayRun(r);
        expected.push_back(run);
    }
    Replay replay;
    std::string error;
    ASSERT_TRUE(parseReplay(text, "t.txt", replay, error)) << error;
    EXPECT_TRUE(replay.hasSeed);
    EXPECT_EQ(replay.seed, 0xFFFFFFFFu);
    EXPECT_EQ(runsOf(replay), expected);
}

// max is an inclusive bound. Hex is accepted only when allowHex is set. Signs and surrounding
// spaces are refused. Any number of leading zeros is fine, because the limit applies to the value
// rather than the digit count. 2^64 fails even against UINT64_MAX, so overflow is caught rather
// than wrapped.
TEST(Replay, ParsesNumbers) {
    struct Case {
        const char* text;
        bool allowHex;
        uint64_t max;
        bool ok;
        uint64_t value;
    };
    const std::vector<Case> cases = {
        {"0", true, 0xFFFFFFFF, true, 0},
        {"0x0", true, 0xFFFFFFFF, true, 0},
        {"0XfF", true, 0xFFFFFFFF, true, 255},
        {"4294967295", true, 0xFFFFFFFF, true, 0xFFFFFFFF},
        {"0xffffffff", true, 0xFFFFFFFF, true, 0xFFFFFFFF},
        {"00000000000000000000000001", false, 9, true, 1},
        {"4294967296", true, 0xFFFFFFFF, false, 0},
        {"0x100000000", true, 0xFFFFFFFF, false, 0},
        {"18446744073709551616", false, UINT64_MAX, false, 0},
        {"10", false, 9, false, 0},
        {"0x10", false, 100, false, 0},
        {"", true, 100, false, 0},
        {"0x", true, 100, false, 0},
        {"+1", true, 100, false, 0},
        {" 1", true, 100, false, 0},
        {"1 ", true, 100, false, 0},
        {"0x1g", true, 100, false, 0},
        {"1a", true, 100, false, 0},
    };
    for (const Case& c : cases) {
        // The value starts as a marker and is checked only on success, so no value is required
        // after a failed parse.
        uint64_t value = 12345;
        EXPECT_EQ(parseNumber(c.text, c.allowHex, c.max, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

using ReplayFile = kovatest::TempDirTest;

TEST_F(ReplayFile, LoadsLinesAcrossReadBlocks) {
    // Lines of every length around the read block size land whole in the parser.
    std::string text = "kova-replay 1\nseed 99\n";
    std::vector<KeyRun> expected;
    // Comment lengths of i * 37 % 4000 vary widely but stay under the 4096 limit. The loop stops
    // once the text passes 300000 bytes, so lines straddle many read blocks.
    for (uint32_t i = 1; text.size() < 300000; ++i) {
        text += "# " + std::string(i * 37 % 4000, 'c') + "\n";
        text += std::to_string(i) + " left+esc\n";
        expected.push_back({i, BtnLeft, {Vk::Escape}});
    }
    text.pop_back();  // no newline at the end
    Replay replay;
    std::string error;
    ASSERT_TRUE(loadReplay(write("r.txt", text), replay, error)) << error;
    EXPECT_EQ(replay.seed, 99u);
    EXPECT_EQ(runsOf(replay), expected);
}

TEST_F(ReplayFile, ReportsFileErrors) {
    Replay replay;
    std::string error;
    // The missing-file message ends with the system's description of the open failure.
    std::string missing = (dir / "missing.txt").string();
    EXPECT_FALSE(loadReplay(missing, replay, error));
    EXPECT_EQ(error, missing + ": cannot open: No such file or directory");

    std::string bad = write("bad.txt", "kova-replay 1\n\n10 jump\n");
    EXPECT_FALSE(loadReplay(bad, replay, error));
    EXPECT_EQ(error, bad + ":3: unknown key 'jump' (keys: left right up down a s d enter esc f3 f4)");

    // 100000 spaces followed by "1 -" would trim to a valid line, yet it is refused, so the length
    // check comes before trimming.
    std::string longLine = write("long.txt", "kova-replay 1\n" + std::string(100000, ' ') + "1 -\n");
    EXPECT_FALSE(loadReplay(longLine, replay, error));
    EXPECT_EQ(error, longLine + ":2: line longer than 4096 characters");

    // Short lines past the size limit: only the size stops them.
    std::string comment = "#" + std::string(4094, '-') + "\n";
    std::string big;
    big.reserve(MaxReplayFileSize + comment.size());
    big = "kova-replay 1\n";
    while (big.size() <= MaxReplayFileSize) big += comment;
    std::string bigPath = write("big.txt", big);
    EXPECT_FALSE(loadReplay(bigPath, replay, error));
    EXPECT_EQ(error, bigPath + ": file larger than 64 MiB");
}

// /dev/zero never ends and has no newline, so the first line passes the length limit straight
// away. The loader must report that rather than read forever. The test is skipped where the device
// is absent.
TEST(ReplayDevice, EndlessInputFailsAtOnce) {
    if (!std::filesystem::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero";
    Replay replay;
    std::string error;
    EXPECT_FALSE(loadReplay("/dev/zero", replay, error));
    EXPECT_EQ(error, "/dev/zero:1: line longer than 4096 characters");
}

}  // namespace
