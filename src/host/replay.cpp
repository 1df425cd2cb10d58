/*
 * Reads and writes the line-based replay text: a header line, an optional seed line, then lines of
 * a frame COUNT and a '+'-joined KEYS word, each stored as one ReplayRun. parseReplay takes a
 * whole string and loadReplay reads a file or standard input in blocks; both cut the text into
 * lines and feed them in order to a ReplayParser. The parser checks each line against the header,
 * seed and frame rules and the Max* limits, then finish demands that a header was seen. Messages
 * name the source and line, and any file text in them passes through quoted first. extendRun,
 * formatReplayHeader and formatReplayRun write text the parser accepts, and ReplayCursor expands
 * the runs back into one FrameInput per frame.
 */
#include "host/replay.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/state/player.h"
#include "host/keys.h"

namespace {

constexpr std::string_view HeaderLine = "kova-replay 1";
// Whitespace that trim and splitWords drop; it includes '\r', so a CRLF line end disappears when a
// line is trimmed.
constexpr std::string_view Blanks = " \t\r\v\f";
// Shown only in the unknown-key message; keys are matched against GameKeys by findKey, not against
// this list.
constexpr std::string_view KeyList = "left right up down a s d enter esc f3 f4";

// All-blank input gives an empty view, so callers test empty() rather than npos.
std::string_view trim(std::string_view text) {
    size_t first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(Blanks);
    return text.substr(first, last - first + 1);
}

// Splits at runs of blanks; at most `max` words, the rest lands in the last one.
size_t splitWords(std::string_view text, std::string_view* words, size_t max) {
    size_t count = 0;
    while (!text.empty() && count < max) {
        // The last allowed word takes the whole remainder, blanks included: with max 3, "1 a b c"
        // gives "1", "a" and "b c".
        size_t end = count + 1 == max ? text.size() : text.find_first_of(Blanks);
        if (end == std::string_view::npos) end = text.size();
        words[count++] = text.substr(0, end);
        // Trimming the remainder skips a run of blanks, so doubled spaces never yield an empty
        // word.
        text = trim(text.substr(end));
    }
    return count;
}

// The length of the UTF-8 sequence at `text[i]`; 0 when it is not a whole, valid one.
size_t utf8Length(std::string_view text, size_t i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    if (lead < 0x80) length = 1;
    else if (lead >= 0xC2 && lead < 0xE0) length = 2;
    else if (lead >= 0xE0 && lead < 0xF0) length = 3;
    else if (lead >= 0xF0 && lead < 0xF5) length = 4;
    // A continuation byte, C0, C1 or anything above F4 as a lead leaves length 0, and so does a
    // sequence cut short by the end of the text.
    if (length == 0 || i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    // The remaining invalid ranges depend only on the second byte; a single byte uses 0, which
    // none of the tests below reach because its lead is under 0x80.
    const unsigned char second = length > 1 ? static_cast<unsigned char>(text[i + 1]) : 0;
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90))
        return 0;  // overlong, a surrogate, or past U+10FFFF
    return length;
}

// A short printable copy of a piece of a line for a message. The terminal it
// reaches must never see a control character from the file: C0, DEL and C1
// (U+0080 to U+009F), and no byte that is not UTF-8 (a raw 0x9B is a CSI to
// some terminals).
std::string quoted(std::string_view text) {
    constexpr size_t Shown = 40;  // characters
    std::string out = "'";
    size_t i = 0;
    // `shown` counts characters, not bytes, so up to 40 characters survive even when each takes
    // four bytes.
    for (size_t shown = 0; i < text.size() && shown < Shown; ++shown) {
        const size_t length = utf8Length(text, i);
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The C1 controls are exactly the two-byte sequences C2 80 to C2 9F, so only that lead
        // needs the second-byte test.
        const bool control = lead < 0x20 || lead == 0x7F ||
                             (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
        if (length == 0 || control) {
            out += '?';
            // An invalid byte is replaced and skipped alone, so decoding resumes at the very next
            // byte; a whole control sequence becomes a single '?'.
            i += length == 0 ? 1 : length;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    // `i` stops short of the end only when the 40-character cap was reached, so the ellipsis marks
    // a cut copy.
    if (i < text.size()) out += "...";
    return out + "'";
}

// ASCII only, and independent of the C locale.
char lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

const GameKey* findKey(std::string_view token) {
    for (const GameKey& key : GameKeys) {
        if (key.name.size() != token.size()) continue;
        bool same = true;
        // Only the token is lowered; key names are compared as stored, so case is ignored in the
        // token alone.
        for (size_t i = 0; i < token.size() && same; ++i) same = lower(token[i]) == key.name[i];
        if (same) return &key;
    }
    return nullptr;
}

// Feeds the lines of one file, in order, into a Replay.
class ReplayParser {
public:
    // Clears the target at once, so a failed parse leaves only what came before the failing line.
    // A reference to `name` is kept, so it must outlive the parser.
    ReplayParser(const std::string& name, Replay& replay) : name_(name), replay_(replay) { replay_ = Replay{}; }

    // One line without its newline.
    bool addLine(std::string_view line, std::string& error) {
        // Counted before any check, so every message, the length one included, carries this line's
        // number.
        ++line_;
        // loadReplay passes at most one character beyond the limit, which is enough to trip this
        // test.
        if (line.size() > MaxReplayLineLength)
            return fail(error, "line longer than " + std::to_string(MaxReplayLineLength) + " characters");
        // A UTF-8 byte order mark is accepted only at the very start of the first line.
        if (line_ == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        line = trim(line);
        // Blank and '#' lines are skipped both before and after the header.
        if (line.empty() || line.front() == '#') return true;
        // Until the header is seen, every other line must be the header, so a seed or frame line
        // first is an error.
        if (!sawHeader_) return header(line, error);
        std::string_view words[3];
        // At most three words; a third word exists only to be reported as stray text after KEYS or
        // after the seed value.
        size_t count = splitWords(line, words, 3);
        if (words[0] == "seed") return seed(words, count, error);
        return frames(words, count, error);
    }

    bool finish(std::string& error) {
        if (sawHeader_) return true;
        if (line_ == 0) line_ = 1;
        return fail(error, "no \"kova-replay 1\" header");
    }

    bool fail(std::string& error, const std::string& what) const {
        error = name_ + ":" + std::to_string(line_) + ": " + what;
        return false;
    }

    // A fault of the whole file rather than of one line.
    bool failFile(std::string& error, const std::string& what) const {
        // Carries no line number, for size and read errors that belong to no single line.
        error = name_ + ": " + what;
        return false;
    }

private:
    bool header(std::string_view line, std::string& error) {
        if (line != HeaderLine) return fail(error, "expected \"kova-replay 1\", found " + quoted(line));
        sawHeader_ = true;
        return true;
    }

    bool seed(const std::string_view* words, size_t count, std::string& error) {
        // Checked in this order, so a second seed after a frame line is reported for its position,
        // not as a duplicate.
        if (!replay_.runs.empty()) return fail(error, "seed must come before the first frame line");
        if (replay_.hasSeed) return fail(error, "seed given twice");
        uint64_t value = 0;
        // Hex is accepted only here; the value is bounded to 32 bits, so the cast below loses
        // nothing.
        if (count != 2 || !parseNumber(words[1], true, 0xFFFFFFFFu, value))
            return fail(error, "expected seed N, N from 0 to 4294967295 (decimal or 0x-hex)");
        replay_.hasSeed = true;
        replay_.seed = static_cast<uint32_t>(value);
        return true;
    }

    bool frames(const std::string_view* words, size_t count, std::string& error) {
        // words[0] is never empty here, because the line was trimmed and found non-empty. A
        // leading non-digit gets its own message, so a misspelt keyword is not reported as a bad
        // count.
        if (words[0].front() < '0' || words[0].front() > '9')
            return fail(error, "expected COUNT KEYS, found " + quoted(words[0]));
        uint64_t frameCount = 0;
        // Decimal only; a count of 0 is refused, so every stored run covers at least one frame.
        if (!parseNumber(words[0], false, MaxReplayCount, frameCount) || frameCount == 0)
            return fail(error, "COUNT " + quoted(words[0]) + " is not from 1 to " + std::to_string(MaxReplayCount));
        if (count < 2) return fail(error, "missing KEYS after COUNT (\"-\" for none)");
        if (count > 2) return fail(error, "unexpected " + quoted(words[2]) + " after KEYS (join keys with +)");
        ReplayRun run{static_cast<uint32_t>(frameCount), FrameInput{}};
        // Keys are parsed before the run and frame limits are checked, so a bad key name is
        // reported even on a line that would also exceed them.
        if (!keys(words[1], run.input, error)) return false;
        if (replay_.runs.size() >= MaxReplayRuns)
            return fail(error, "more than " + std::to_string(MaxReplayRuns) + " frame lines");
        // Cannot overflow: totalFrames stays at or under MaxReplayFrames, and frameCount under
        // MaxReplayCount.
        if (replay_.totalFrames + frameCount > MaxReplayFrames)
            return fail(error, "more than " + std::to_string(MaxReplayFrames) + " frames in all");
        replay_.totalFrames += frameCount;
        replay_.runs.push_back(run);
        return true;
    }

    bool keys(std::string_view word, FrameInput& input, std::string& error) {
        // '-' is the explicit empty set, matching what formatReplayRun writes for a run with
        // nothing in it.
        if (word == "-") return true;
        std::string_view text = word;
        while (true) {
            size_t plus = text.find('+');
            std::string_view token = text.substr(0, plus);
            // Catches "a++s", a leading '+' and a trailing '+', since each of these yields an
            // empty token.
            if (token.empty()) return fail(error, "empty key name in " + quoted(word));
            const GameKey* key = findKey(token);
            if (key == nullptr)
                return fail(error, "unknown key " + quoted(token) + " (keys: " + std::string(KeyList) + ")");
            // A key without a bit is an event key: its virtual key is appended in the order
            // written, and a repeat is stored twice. Held keys are ORed into the mask, so naming
            // one twice changes nothing.
            if (key->bit == 0) {
                if (input.eventCount == MaxFrameEvents)
                    return fail(error, "more than " + std::to_string(MaxFrameEvents) + " key events in one line");
                input.events[input.eventCount++] = key->virtualKey;
            }
            input.keys |= key->bit;
            if (plus == std::string_view::npos) return true;
            text.remove_prefix(plus + 1);
        }
    }

    const std::string& name_;
    Replay& replay_;
    uint64_t line_ = 0;
    bool sawHeader_ = false;
};

// Lets unique_ptr close a file that loadReplay opened; standard input is never placed in it, so it
// stays open.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool parseNumber(std::string_view text, bool allowHex, uint64_t max, uint64_t& value) {
    unsigned base = 10;
    // The prefix needs at least one digit after it; a bare "0x" stays decimal and fails at the
    // 'x'.
    if (allowHex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    uint64_t result = 0;
    for (char ch : text) {
        unsigned digit;
        if (ch >= '0' && ch <= '9') digit = static_cast<unsigned>(ch - '0');
        else if (base == 16 && lower(ch) >= 'a' && lower(ch) <= 'f') digit = static_cast<unsigned>(lower(ch) - 'a' + 10);
        else return false;
        // Rejects before multiplying, so nothing past `max` is ever computed. With max 255 and
        // result 25, digit 6 gives (255 - 6) / 10 = 24 < 25, refusing 256, while digit 5 gives 25,
        // allowing 255.
        if (digit > max || result > (max - digit) / base) return false;
        result = result * base + digit;
    }
    value = result;
    return true;
}

bool parseReplay(const std::string& text, const std::string& name, Replay& replay, std::string& error) {
    ReplayParser parser(name, replay);
    // The size is checked before any line is read; the parser is built first only to format the
    // message.
    if (text.size() > MaxReplayFileSize) return parser.failFile(error, "file larger than 64 MiB");
    std::string_view rest = text;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        if (!parser.addLine(rest.substr(0, end), error)) return false;
        // Text after the last newline is a final line; a text ending in '\n' leaves `rest` empty
        // and adds no blank line.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return parser.finish(error);
}

// Reads in blocks and hands on whole lines, so that memory stays bounded by the
// longest allowed line and an endless source (a device, a pipe) fails fast.
bool loadReplay(const std::string& path, Replay& replay, std::string& error) {
    bool standardInput = path == "-";
    std::string name = standardInput ? "<stdin>" : path;
    std::unique_ptr<std::FILE, FileCloser> owned;
    // Standard input is borrowed, not owned, so `owned` stays empty for it and it is never closed.
    std::FILE* file = stdin;
    if (!standardInput) {
        owned.reset(std::fopen(path.c_str(), "rb"));
        if (!owned) {
            error = name + ": cannot open: " + std::strerror(errno);
            return false;
        }
        file = owned.get();
    }
    ReplayParser parser(name, replay);
    std::string line;
    // Lines may straddle blocks, so the unfinished part of a line carries over in `line`.
    char block[65536];
    size_t total = 0;
    while (size_t got = std::fread(block, 1, sizeof block, file)) {
        total += got;
        std::string_view rest(block, got);
        while (!rest.empty()) {
            size_t end = rest.find('\n');
            std::string_view piece = rest.substr(0, end);
            // Copies at most one character past the limit, so `line` stays bounded yet long enough
            // for addLine to reject it. With a limit of 4096 and 4000 characters buffered, a
            // 500-byte piece is cut to 97, giving 4097.
            if (line.size() + piece.size() > MaxReplayLineLength) piece = piece.substr(0, MaxReplayLineLength + 1 - line.size());
            line.append(piece);
            // No newline yet and still within the limit: wait for the next block. An over-long
            // piece falls through instead, so it fails at once without waiting for its newline.
            if (end == std::string_view::npos && line.size() <= MaxReplayLineLength) break;
            if (!parser.addLine(line, error)) return false;
            line.clear();
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
        // Checked once per block, so an endless source stops at most one block past the limit.
        if (total > MaxReplayFileSize) return parser.failFile(error, "file larger than 64 MiB");
    }
    if (std::ferror(file)) return parser.failFile(error, std::string("read error: ") + std::strerror(errno));
    // A last line without a newline is parsed here.
    if (!line.empty() && !parser.addLine(line, error)) return false;
    return parser.finish(error);
}

bool extendRun(ReplayRun& run, const FrameInput& input) {
    // A count of 0 is no run, and the cap keeps a merged count within what the parser accepts. Any
    // event starts a new run, because events belong to a run's first frame.
    if (run.count == 0 || run.count >= MaxReplayCount || input.eventCount != 0 || input.keys != run.input.keys)
        return false;
    ++run.count;
    return true;
}

std::string formatReplayRun(const ReplayRun& run) {
    std::string keys;
    // Held keys come first, in GameKeys order, then the event keys in recorded order, all joined
    // with '+' as keys() parses them.
    for (const GameKey& key : GameKeys) {
        if (key.bit == 0 || (run.input.keys & key.bit) == 0) continue;
        if (!keys.empty()) keys += '+';
        keys += key.name;
    }
    // The loop is also capped by MaxFrameEvents, so the events array is never read past its size.
    for (int i = 0; i < run.input.eventCount && i < MaxFrameEvents; ++i) {
        for (const GameKey& key : GameKeys) {
            if (key.bit != 0 || key.virtualKey != run.input.events[i]) continue;
            if (!keys.empty()) keys += '+';
            keys += key.name;
        }
    }
    // A run with nothing held and no events is written as "-", e.g. "3 -" for a count of 3.
    if (keys.empty()) keys.push_back('-');
    std::string line = std::to_string(run.count);
    line += ' ';
    line += keys;
    line += '\n';
    return line;
}

std::string formatReplayHeader(uint32_t seed) {
    // The seed is written in decimal, one of the two forms the seed line accepts.
    return std::string(HeaderLine) + "\nseed " + std::to_string(seed) + "\n";
}

FrameInput ReplayCursor::next() {
    // Past the last run every call gives an empty input, so a caller can run on after the replay
    // ends.
    if (run_ >= replay_->runs.size()) return FrameInput{};
    const ReplayRun& run = replay_->runs[run_];
    FrameInput input = run.input;
    // Events are dropped after a run's first frame: a run of count 3 gives its events on the first
    // call, only its keys on the next two, and then moves on.
    if (usedInRun_ > 0) input.eventCount = 0;
    if (++usedInRun_ >= run.count) {
        ++run_;
        usedInRun_ = 0;
    }
    return input;
}
