/*
 * Turns a replay file into a link: runLink reads the file or standard input, has parseReplay check
 * the text, then shareLink compresses that same text with deflateRaw and encodes it with base64Url
 * after the page address and "#r=". deflateRaw uses zlib when it is built in and otherwise writes
 * stored deflate blocks, so the page's raw-deflate decoder reads either. The fragment's length is
 * checked against MaxLinkLength before anything is printed, and each failure is reported on `err`
 * with exit code 1.
 */
#include "host/share_link.h"

#include <cstdint>
#include <cerrno>
#include <cstring>

#include "host/options.h"
#include "host/replay.h"

#ifdef KOVA_HAS_ZLIB
#include <zlib.h>
#endif

std::string deflateRaw(std::string_view data) {
#ifdef KOVA_HAS_ZLIB
    z_stream stream{};
    // windowBits -15: raw deflate, no header or trailer.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) == Z_OK) {
        // deflateBound is an upper bound for the whole output, so one deflate call with Z_FINISH
        // can finish the stream; the string is then cut to total_out.
        std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream.avail_in = static_cast<uInt>(data.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        const int result = deflate(&stream, Z_FINISH);
        out.resize(stream.total_out);
        deflateEnd(&stream);
        // If the stream did not end, the zlib output is dropped and the stored-block path below
        // runs instead.
        if (result == Z_STREAM_END) return out;
    }
#endif
    // Without zlib: stored blocks, valid raw deflate that does not shrink.
    std::string out;
    size_t at = 0;
    // A do-while, so empty input still gets one final block: bytes 1, 0, 0, 0xFF, 0xFF. For 70000
    // bytes: a 65535-byte block led by 0, then a 4465-byte block led by 1, the final-block bit.
    do {
        const size_t length = data.size() - at < 0xFFFF ? data.size() - at : 0xFFFF;
        const bool last = at + length == data.size();
        out += static_cast<char>(last ? 1 : 0);
        // LEN and then its ones' complement NLEN, each low byte first, as stored blocks require.
        for (uint16_t v : {static_cast<uint16_t>(length), static_cast<uint16_t>(~length)}) {
            out += static_cast<char>(v & 0xFF);
            out += static_cast<char>(v >> 8);
        }
        out.append(data.substr(at, length));
        at += length;
    } while (at < data.size());
    return out;
}

std::string base64Url(std::string_view data) {
    static constexpr char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    out.reserve((data.size() * 4 + 2) / 3);
    // Each group of up to three bytes becomes 24 bits, zero-filled, and gives n+1 digits; one byte
    // 0xFF gives bits 0xFF0000 and digits 63, 48, "_w".
    for (size_t i = 0; i < data.size(); i += 3) {
        const size_t n = data.size() - i < 3 ? data.size() - i : 3;
        uint32_t bits = 0;
        for (size_t j = 0; j < 3; ++j)
            bits = (bits << 8) | (j < n ? static_cast<uint8_t>(data[i + j]) : 0u);
        for (size_t j = 0; j <= n; ++j) out += Digits[(bits >> (18 - 6 * j)) & 63];
    }
    return out;
}

std::string shareLink(std::string_view replayText, std::string_view page) {
    return std::string(page) + "#r=" + base64Url(deflateRaw(replayText));
}

int runLink(const Options& options, std::FILE* out, std::FILE* err) {
    const std::string& path = options.linkFile;
    const bool standardInput = path == "-";
    std::FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::fprintf(err, "kova: %s: cannot open: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    // One byte past the parser's limit is enough for its "larger than" message.
    std::string text;
    char block[65536];
    // Reading stops at end of file or once the text has passed MaxReplayFileSize, which can
    // overshoot by up to one block.
    while (text.size() <= MaxReplayFileSize) {
        const size_t got = std::fread(block, 1, sizeof block, file);
        if (got == 0) break;
        text.append(block, got);
    }
    // Checked before fclose, after which the stream can no longer be asked.
    const bool readError = std::ferror(file) != 0;
    if (!standardInput) std::fclose(file);
    const std::string name = standardInput ? "<stdin>" : path;
    if (readError) {
        std::fprintf(err, "kova: %s: read error\n", name.c_str());
        return 1;
    }
    Replay replay;
    std::string error;
    if (!parseReplay(text, name, replay, error)) {
        std::fprintf(err, "kova: %s\n", error.c_str());
        return 1;
    }
    const std::string link = shareLink(text, options.linkPage);
    // The page and the three characters of "#r=" are taken off, leaving the encoded part alone:
    // page "p" and a 104-character link give 100.
    const size_t fragment = link.size() - options.linkPage.size() - 3;
    if (fragment > MaxLinkLength) {
        std::fprintf(err, "kova: %s: the link would hold %zu characters, over the page's limit of %zu\n",
                     name.c_str(), fragment, MaxLinkLength);
        return 1;
    }
    std::fprintf(out, "%s\n", link.c_str());
    return 0;
}
