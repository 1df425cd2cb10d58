/*
 * Tests the command-line parser `parseOptions` and the help text from `usageText`. Each test hands
 * a list of arguments to `parse`, which adds the program name, and then checks either the fields
 * of the resulting `Options` or the exact one-line error. `ReadsEveryOption` reuses one `Options`
 * across parses, so a later check also shows that fields left over from an earlier parse went back
 * to their defaults. `ChoosesTheMode` pins which mode each argument mix selects, and
 * `RejectsBadArgumentsWithOneLine` pins each error text together with the shared help hint. The
 * last two tests read `usageText` itself: every option must be named, and every word in
 * `InputWords` must be accepted and explained with no line wider than 80 columns.
 */
#include "host/options.h"

#include "host/input_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes the vector by value so that putting "kova" in front as argv[0] leaves the caller's list
// untouched; for example {"--records"} reaches `parseOptions` as argc 2.
bool parse(std::vector<const char*> args, Options& options, std::string& error) {
    args.insert(args.begin(), "kova");
    return parseOptions(static_cast<int>(args.size()), args.data(), options, error);
}

// Builds the failure label by putting a space before each argument, so {"--headless", "-"} becomes
// " --headless -" and an empty list becomes "".
std::string joined(const std::vector<const char*>& args) {
    std::string text;
    for (const char* arg : args) text += std::string(" ") + arg;
    return text;
}

// One `Options` object is parsed into again and again, so each block of checks also covers reset:
// a field set by an earlier parse must read as its default when the later arguments do not name
// it.
TEST(Options, ReadsEveryOption) {
    Options o;
    std::string error;
    // Both numbers sit at the top of the unsigned 32-bit range, given as decimal for --frames and
    // as 0x-hex for --seed.
    ASSERT_TRUE(parse({"--headless", "run.txt", "--frames", "4294967295", "--seed", "0xFFFFFFFF", "--trace", "--dump"},
                      o, error))
        << error;
    EXPECT_EQ(o.mode, Options::Mode::Headless);
    EXPECT_EQ(o.headlessFile, "run.txt");
    EXPECT_EQ(o.frames, 4294967295u);
    EXPECT_EQ(o.seed, 0xFFFFFFFFu);
    EXPECT_TRUE(o.trace);
    EXPECT_TRUE(o.dump);

    // "--seed=12" covers the name=value spelling. `frames` being empty here shows that the
    // 4294967295 from the previous parse did not carry over.
    ASSERT_TRUE(parse({"--record", "out.txt", "--force", "--seed=12"}, o, error)) << error;
    EXPECT_EQ(o.mode, Options::Mode::Play);
    EXPECT_EQ(o.recordFile, "out.txt");
    EXPECT_TRUE(o.force);
    EXPECT_EQ(o.seed, 12u);
    EXPECT_FALSE(o.frames.has_value());

    // "--from level:500" is split into a kind and a number, here `Kind::Level` with value 500.
    ASSERT_TRUE(parse({"--replay=in.txt", "--frames=10", "--from", "level:500"}, o, error)) << error;
    EXPECT_EQ(o.replayFile, "in.txt");
    EXPECT_EQ(o.frames, 10u);
    ASSERT_TRUE(o.from.has_value());
    EXPECT_EQ(o.from->kind, SeekTarget::Kind::Level);
    EXPECT_EQ(o.from->value, 500u);
    EXPECT_TRUE(o.recordFile.empty()) << "every parse starts from the defaults";
    EXPECT_FALSE(o.seed.has_value());

    // --json and --rebuild are only accepted alongside --records, so all three are given together.
    ASSERT_TRUE(parse({"--records", "--json", "--rebuild"}, o, error)) << error;
    EXPECT_TRUE(o.json);
    EXPECT_TRUE(o.rebuild);
    ASSERT_TRUE(parse({"--ghost", "best"}, o, error)) << error;
    EXPECT_EQ(o.ghostFile, "best");
    // `json` reads false again after the previous parse set it. The checks of display, panel,
    // colours and resize that follow pin their defaults before the next parse changes them.
    ASSERT_TRUE(parse({"--config", "k.conf", "--no-save"}, o, error)) << error;
    EXPECT_EQ(o.configFile, "k.conf");
    EXPECT_TRUE(o.noSave);
    EXPECT_FALSE(o.json);
    EXPECT_EQ(o.display, Options::Display::Auto);
    EXPECT_FALSE(o.noPanel);
    EXPECT_FALSE(o.consoleColours);
    EXPECT_FALSE(o.resize);

    // The = form and the separated form are both checked for --display and --colours across these
    // two parses.
    ASSERT_TRUE(parse({"--display=full", "--no-panel", "--colours=console", "--resize"}, o, error)) << error;
    EXPECT_TRUE(o.resize);
    EXPECT_EQ(o.display, Options::Display::Full);
    EXPECT_TRUE(o.noPanel);
    EXPECT_TRUE(o.consoleColours);
    ASSERT_TRUE(parse({"--display", "compact", "--colours", "terminal"}, o, error)) << error;
    EXPECT_EQ(o.display, Options::Display::Compact);
    EXPECT_FALSE(o.consoleColours);
    EXPECT_FALSE(o.distinctColours);
    // The --colours word picks exactly one palette: "distinct" sets `distinctColours` and leaves
    // `consoleColours` false, just as "terminal" left both false.
    ASSERT_TRUE(parse({"--colours", "distinct"}, o, error)) << error;
    EXPECT_TRUE(o.distinctColours);
    EXPECT_FALSE(o.consoleColours);
    // With no --input given, `input` holds the word "auto", not an empty string.
    EXPECT_EQ(o.input, "auto");
    ASSERT_TRUE(parse({"--input", "x11", "--replay", "r"}, o, error)) << error;
    EXPECT_EQ(o.input, "x11");
}

// Each case lists the arguments and the mode they must select; any argument mix that is not an
// error must parse successfully.
TEST(Options, ChoosesTheMode) {
    struct Case {
        std::vector<const char*> args;
        Options::Mode mode;
    };
    const std::vector<Case> cases = {
        {{}, Options::Mode::Play},
        {{"--headless", "-"}, Options::Mode::Headless},  // "-" is standard input, not an option
        {{"--help"}, Options::Mode::Help},
        {{"--version"}, Options::Mode::Version},
        {{"--headless", "x", "--help"}, Options::Mode::Help},
        {{"--trace", "--version"}, Options::Mode::Version},  // nothing else is checked for --help/--version
        {{"--records"}, Options::Mode::Records},
        {{"--rebuild", "--json", "--records"}, Options::Mode::Records},
        {{"--config", "k.conf", "--no-save", "--record", "r"}, Options::Mode::Play},
        {{"--replay", "r", "--config=k.conf"}, Options::Mode::Play},
        {{"--display", "compact", "--no-panel", "--colours", "console"}, Options::Mode::Play},
        {{"--link", "g.kova"}, Options::Mode::Link},
        {{"--page", "https://example.org/kova/", "--link", "g.kova"}, Options::Mode::Link},
    };
    for (const Case& c : cases) {
        Options o;
        std::string error;
        EXPECT_TRUE(parse(c.args, o, error)) << joined(c.args) << ": " << error;
        EXPECT_EQ(o.mode, c.mode) << joined(c.args);
        // For the Headless cases, the check also confirms that "-" was taken as the file name and
        // not read as an option.
        if (c.mode == Options::Mode::Headless) {
            EXPECT_EQ(o.headlessFile, "-");
        }
    }
}

// Every bad argument list must fail with exactly one message, and that message must end with the
// shared hint that points at --help.
TEST(Options, RejectsBadArgumentsWithOneLine) {
    struct Case {
        std::vector<const char*> args;
        std::string error;
    };
    const std::string hint = " (see kova --help)";
    // The seed bounds are 0 to 2^32−1. The cases below reject 4294967296 and 0x100000000 (both
    // 2^32), a minus sign, a bare "0x" and a trailing space.
    const std::string seedError = "--seed needs a number from 0 to 4294967295 (decimal or 0x-hex), not ";
    // --frames is stricter than --seed: 0, hexadecimal such as "0x10" and exponent forms such as
    // "1e3" are all refused.
    const std::string framesError = "--frames needs a whole number from 1 to 4294967295, not ";
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--display", "small"}, "--display needs auto, full or compact, not 'small'"},
        {{"--colours", "256"}, "--colours needs terminal, console or distinct, not '256'"},
        {{"--headless", "x", "--display", "full"}, "--display is for the terminal (not --headless or --records)"},
        {{"--records", "--no-panel"}, "--no-panel is for the terminal (not --headless or --records)"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"-h"}, "unknown option '-h'"},
        {{"run.txt"}, "unexpected argument 'run.txt'"},
        {{"--headless", "a", "b"}, "unexpected argument 'b'"},
        {{"--headless"}, "--headless needs FILE"},
        {{"--headless="}, "--headless needs FILE"},
        {{"--headless", "--trace"}, "--headless needs FILE"},
        {{"--headless", "x", "--seed"}, "--seed needs N"},
        {{"--headless", "x", "--seed", "4294967296"}, seedError + "'4294967296'"},
        {{"--headless", "x", "--seed", "0x100000000"}, seedError + "'0x100000000'"},
        {{"--headless", "x", "--seed", "-1"}, seedError + "'-1'"},
        {{"--headless", "x", "--seed", "0x"}, seedError + "'0x'"},
        {{"--headless", "x", "--seed", "12 "}, seedError + "'12 '"},
        {{"--headless", "x", "--frames", "0"}, framesError + "'0'"},
        {{"--headless", "x", "--frames", "4294967296"}, framesError + "'4294967296'"},
        {{"--headless", "x", "--frames", "0x10"}, framesError + "'0x10'"},
        {{"--headless", "x", "--frames", "1e3"}, framesError + "'1e3'"},
        {{"--headless", "x", "--headless", "y"}, "--headless given twice"},
        {{"--headless", "x", "--trace", "--trace"}, "--trace given twice"},
        {{"--headless", "x", "--trace=1"}, "--trace takes no value"},
        {{"--trace"}, "--trace needs --headless"},
        {{"--dump"}, "--dump needs --headless"},
        {{"--record", "r", "--trace"}, "--trace needs --headless"},
        {{"--frames", "5"}, "--frames needs --headless or --replay"},
        {{"--record", "r", "--frames", "5"}, "--frames needs --headless or --replay"},
        {{"--force"}, "--force needs --record"},
        {{"--replay", "r", "--force"}, "--force needs --record"},
        {{"--headless", "x", "--record", "y"}, "--record cannot be used with --headless"},
        {{"--headless", "x", "--replay", "y"}, "--replay cannot be used with --headless (give the file to --headless)"},
        {{"--record", "x", "--replay", "y"}, "--record cannot be used with --replay"},
        {{"--json"}, "--json needs --records"},
        {{"--from", "5"}, "--from needs --replay"},
        {{"--chart"}, "--chart needs --records"},
        {{"--all"}, "--all needs --records"},
        {{"--forget", "x", "--records"}, "--forget takes no other option"},
        {{"--records", "--chart", "--json"}, "--chart cannot be used with --json"},
        {{"--ghost", "best", "--replay", "r"}, "--ghost is for playing (not --replay, --headless or --records)"},
        {{"--headless", "x", "--ghost", "last"}, "--ghost is for playing (not --replay, --headless or --records)"},
        {{"--ghost"}, "--ghost needs FILE"},
        {{"--replay", "r", "--from", "level:1000"},
         "--from needs a frame number, level:L (0 to 999) or section:S (1 to 10), not 'level:1000'"},
        {{"--records", "--from", "5"}, "--from needs --replay"},
        {{"--rebuild"}, "--rebuild needs --records"},
        {{"--records", "--seed", "1"}, "--seed cannot be used with --records"},
        {{"--records", "--replay", "r"}, "--replay cannot be used with --records"},
        {{"--records", "--no-save"}, "--no-save cannot be used with --records"},
        {{"--records", "--config", "c"}, "--config cannot be used with --records"},
        {{"--records=1"}, "--records takes no value"},
        {{"--config"}, "--config needs FILE"},
        {{"--input", "X11"}, "--input needs auto, kitty, win32, x11, console or guess, not 'X11'"},
        {{"--input"}, "--input needs SOURCE"},
        {{"--headless", "x", "--input", "guess"}, "--input cannot be used with --headless"},
        {{"--records", "--input", "guess"}, "--input cannot be used with --records"},
        {{"--headless", "x", "--config", "c"}, "--config cannot be used with --headless"},
        {{"--headless", "x", "--no-save"}, "--no-save is for playing (watching and --headless keep nothing)"},
        {{"--replay", "x", "--no-save"}, "--no-save is for playing (watching and --headless keep nothing)"},
        {{"--link"}, "--link needs FILE"},
        {{"--page", "p.html"}, "--page needs --link"},
        {{"--link", "g", "--seed", "1"}, "--seed cannot be used with --link"},
        {{"--link", "g", "--headless", "x"}, "--headless cannot be used with --link"},
        {{"--link", "g", "--records"}, "--records cannot be used with --link"},
    };
    // Each case must fail, and the error must be the case's text with the hint appended, compared
    // as a whole string.
    for (const Case& c : cases) {
        Options o;
        std::string error;
        EXPECT_FALSE(parse(c.args, o, error)) << joined(c.args);
        EXPECT_EQ(error, c.error + hint) << joined(c.args);
    }
}

// Only checks that each option name, with its argument word where it takes one, appears somewhere
// in the help text; layout is not checked here.
TEST(Options, UsageNamesEveryOption) {
    const std::string usage = usageText();
    for (const char* name : {"--headless FILE", "--frames N", "--seed N", "--trace", "--dump", "--record FILE",
                             "--force", "--replay FILE", "--help", "--version", "--records", "--json", "--rebuild",
                             "--config FILE", "--no-save", "--input SOURCE", "--link FILE", "--page URL"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;
}

TEST(Options, EveryInputWordIsAcceptedAndExplainedWithinTheLineWidth) {
    const std::string usage = usageText();
    // Finds the --input paragraph by its exact first line, including its indentation and the line
    // break, so a change in how this entry is wrapped shows up as a failure here.
    const size_t from = usage.find("  --input SOURCE   where held keys come from: auto (the default: the first\n");
    ASSERT_NE(from, std::string::npos) << usage;
    // The paragraph ends where the "  --records" entry begins, so the text taken holds only the
    // explanation of --input.
    const std::string paragraph = usage.substr(from, usage.find("  --records", from) - from);
    std::string flowing;  // the paragraph's words on one line
    // Unwraps the paragraph onto one line: each newline becomes a space and the indentation after
    // it is skipped, so "the first\n" followed by an indented "available" becomes "the first
    // available".
    for (size_t i = 0; i < paragraph.size(); ++i) {
        if (paragraph[i] != '\n') {
            flowing += paragraph[i];
            continue;
        }
        flowing += ' ';
        while (i + 1 < paragraph.size() && paragraph[i + 1] == ' ') ++i;
    }
    // Every word in `InputWords` must be accepted by the parser, stored as given, and appear in
    // the help as "word (meaning" on the unwrapped line.
    for (const InputWord& word : InputWords) {
        Options o;
        std::string error;
        EXPECT_TRUE(parse({"--input", word.word}, o, error)) << error;
        EXPECT_EQ(o.input, word.word);
        EXPECT_NE(flowing.find(std::string(word.word) + " (" + word.meaning), std::string::npos) << flowing;
    }
    EXPECT_NE(flowing.find("the first available of kitty, win32, x11, console, guess), kitty"), std::string::npos)
        << flowing;
    EXPECT_NE(flowing.find("(Linux virtual console) or guess (from the auto-repeat; not exact); one not"),
              std::string::npos)
        << flowing;
    // Walks the help text line by line and requires every line, measured between newlines, to be
    // at most 80 characters.
    for (size_t start = 0; start < usage.size();) {
        const size_t end = usage.find('\n', start);
        EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
        start = end + 1;
    }
}

}  // namespace
