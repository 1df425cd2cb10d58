// Links that carry a game: the fragment decodes (base64url, then raw
// inflate) to the replay text byte for byte, and kova --link refuses what the
// replay parser refuses with its message.
#include "host/share_link.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "host/options.h"

namespace {

// Raw inflate, as the page's DecompressionStream('deflate-raw') does.
std::string inflateRaw(const std::string& data) {
    // A negative window size selects raw deflate with a 32 KB window and no zlib header or
    // trailer. The 1 MiB output buffer has to hold the whole text, because the single Z_FINISH
    // call reaches Z_STREAM_END only if all of the output fits.
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
    std::string out(1 << 20, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    // total_out is the number of bytes actually written, so this cuts off the unused zeros of the
    // buffer.
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

// Each digit adds six bits, and a byte comes out whenever eight or more are held. Leftover bits
// from an unpadded tail are dropped. For "Zg": Z is 25 (6 bits held), then g is 32, giving
// 25<<6|32 = 1632 with 12 bits held. Shifting right by 4 gives 102, which is 'f', and the last 4
// zero bits are never emitted.
std::string fromBase64Url(const std::string& text) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    uint32_t bits = 0;
    int have = 0;
    for (char c : text) {
        const size_t v = digits.find(c);
        EXPECT_NE(v, std::string::npos) << c;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        have += 6;
        if (have >= 8) {
            have -= 8;
            out += static_cast<char>((bits >> have) & 0xFF);
        }
    }
    return out;
}

// One or two input bytes end in two or three digits with no '='. The last case's bytes split into
// the 6-bit groups 62, 63, 62, 63, the two values whose digits differ from standard base64.
TEST(ShareLink, Base64UrlHasNoPaddingAndTheUrlSafeDigits) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"},
        {"\xfb\xff\xbf", "-_-_"},
    };
    for (const auto& c : cases) EXPECT_EQ(base64Url(c.in), c.out) << c.in;
}

TEST(ShareLink, TheFragmentGivesBackTheTextByteForByte) {
    // The text has a two-byte UTF-8 character, so the round trip covers bytes above 0x7F. It also
    // has 5000 repetitive lines that should compress well.
    std::string big = "kova-replay 1\nseed 7\n# a comment \xc3\xa9\n";
    for (int i = 0; i < 5000; ++i) big += std::to_string(i % 97 + 1) + (i % 3 ? " left+a\n" : " -\n");
    for (const std::string& text : {std::string("kova-replay 1\n"), big}) {
        const std::string link = shareLink(text, "https://example.org/kova/index.html");
        const std::string prefix = "https://example.org/kova/index.html#r=";
        // rfind at position 0 matches only when the link starts with the prefix.
        ASSERT_EQ(link.rfind(prefix, 0), 0u);
        EXPECT_EQ(inflateRaw(fromBase64Url(link.substr(prefix.size()))), text);
    }
    // Base64 alone makes text a third longer, so a result under a quarter of the size shows that
    // deflate did shrink it.
    EXPECT_LT(shareLink(big, "").size(), big.size() / 4) << "the text is compressed";
}

TEST(ShareLink, RefusesWhatTheParserRefuses) {
    const std::string path = ::testing::TempDir() + "kova_link_bad.kova";
    // The third line of this replay is one the parser refuses.
    std::ofstream(path) << "kova-replay 1\nseed 1\n3 left+jump\n";
    Options options;
    options.linkFile = path;
    // tmpfile streams let the test read back what runLink wrote, once err is rewound.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(runLink(options, out, err), 1);
    char line[512] = {};
    std::rewind(err);
    ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
    EXPECT_EQ(std::string(line).rfind("kova: " + path + ":3: ", 0), 0u) << line;
    // Nothing written to out means no link is printed when the replay is refused.
    EXPECT_EQ(std::ftell(out), 0);
    std::fclose(out);
    std::fclose(err);
    std::remove(path.c_str());
}

}  // namespace
