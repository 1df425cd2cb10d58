// The recorded games of demo/ are pinned: their final dump is stored whole
// and their per-frame trace by a hash, both made before any change of the
// code's shape. Any change that alters a single byte of either fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "host/headless/runner.h"
#include "host/options.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What kova --headless FILE [--trace] [--dump] prints.
std::string headlessOutput(const std::string& file, bool trace, bool dump) {
    Options options;
    options.mode = Options::Mode::Headless;
    options.headlessFile = file;
    options.trace = trace;
    options.dump = dump;
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(runHeadless(options, out, stderr), 0);
    std::string text(static_cast<size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    return text;
}

// 64-bit FNV-1a, written as 16 hex digits.
std::string fnv1a(const std::string& text) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (unsigned char byte : text) hash = (hash ^ byte) * 0x100000001b3u;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

class RecordedGame : public ::testing::TestWithParam<const char*> {};

TEST_P(RecordedGame, DumpIsByteForByteTheStoredOne) {
    const std::string name = GetParam();
    const std::string expected = readFile(std::string(KOVA_SOURCE_DIR) + "/tests/host/expected/" + name + ".dump");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(headlessOutput(std::string(KOVA_SOURCE_DIR) + "/demo/" + name + ".kova", false, true), expected);
}

TEST_P(RecordedGame, TraceHashesToTheStoredValue) {
    const std::string name = GetParam();
    std::istringstream stored(readFile(std::string(KOVA_SOURCE_DIR) + "/tests/host/expected/" + name + ".trace-fnv"));
    std::string hash;
    size_t lines = 0;
    stored >> hash >> lines;
    const std::string trace = headlessOutput(std::string(KOVA_SOURCE_DIR) + "/demo/" + name + ".kova", true, false);
    size_t count = 0;
    for (char ch : trace) count += ch == '\n';
    EXPECT_EQ(count, lines);
    EXPECT_EQ(fnv1a(trace), hash);
}

INSTANTIATE_TEST_SUITE_P(Demo, RecordedGame, ::testing::Values("demo", "long-999"),
                         [](const auto& info) { return std::string(info.param) == "demo" ? "Demo" : "Long999"; });

}  // namespace
