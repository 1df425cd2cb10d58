/*
 * Turns the command line into an Options record and builds the usage text. parseOptions walks argv
 * once. It looks each "--name" or "--name=value" up in OptionNames, refuses unknown and repeated
 * options, and hands each value to store, which checks the value and writes it. A `seen` array
 * indexed by Flag records which options were given. After the walk the mode is picked from `seen`,
 * then checkCombinations and checkPlayerFiles refuse options that need or exclude one another,
 * stopping at the first rule broken. Every refusal goes through fail, so each message ends with
 * the pointer to --help.
 */
#include "host/options.h"

#include <string_view>

#include "host/input_choice.h"
#include "host/replay.h"
#include "host/replay_viewer.h"

namespace {

// Each flag's value indexes the `seen` array, and FlagCount is taken from Version, so Version must
// stay the last enumerator.
enum class Flag { Headless, Frames, Seed, Trace, Dump, Record, Force, Replay, Records, Json, Rebuild, Config, NoSave, Display, NoPanel, Resize, Colours, Input, Speed, From, Ghost, Chart, All, Forget, Link, Page, Help, Version };

struct OptionName {
    std::string_view name;
    Flag flag;
    // Null marks a switch: "--json=1" is then refused. Otherwise it is the word the "needs ..."
    // message names, e.g. "--frames needs N".
    const char* value;  // the value's name in messages, or null for a switch
};

// One entry per Flag, searched in order by findOption and nameOf; a flag left out here can never
// be given on the command line, and nameOf would return an empty name for it.
constexpr OptionName OptionNames[] = {
    {"--headless", Flag::Headless, "FILE"}, {"--frames", Flag::Frames, "N"}, {"--seed", Flag::Seed, "N"},
    {"--trace", Flag::Trace, nullptr},      {"--dump", Flag::Dump, nullptr},  {"--record", Flag::Record, "FILE"},
    {"--force", Flag::Force, nullptr},      {"--replay", Flag::Replay, "FILE"}, {"--records", Flag::Records, nullptr},
    {"--json", Flag::Json, nullptr},        {"--rebuild", Flag::Rebuild, nullptr}, {"--config", Flag::Config, "FILE"},
    {"--no-save", Flag::NoSave, nullptr},   {"--display", Flag::Display, "MODE"}, {"--no-panel", Flag::NoPanel, nullptr},
    {"--resize", Flag::Resize, nullptr},
    {"--colours", Flag::Colours, "COLOURS"}, {"--input", Flag::Input, "SOURCE"}, {"--speed", Flag::Speed, "X"},
    {"--link", Flag::Link, "FILE"},          {"--page", Flag::Page, "URL"},
    {"--from", Flag::From, "POINT"},        {"--ghost", Flag::Ghost, "FILE"},
    {"--chart", Flag::Chart, nullptr},      {"--all", Flag::All, nullptr},
    {"--forget", Flag::Forget, "FILE"},
    {"--help", Flag::Help, nullptr},        {"--version", Flag::Version, nullptr},
};
// Sizes the `seen` arrays; correct only while every Flag lies between Headless and Version.
constexpr int FlagCount = static_cast<int>(Flag::Version) + 1;

// Matches the whole option name exactly, so a prefix such as "--fram" is an unknown option, not an
// abbreviation.
const OptionName* findOption(std::string_view name) {
    for (const OptionName& option : OptionNames)
        if (option.name == name) return &option;
    return nullptr;
}

std::string_view nameOf(Flag flag) {
    for (const OptionName& option : OptionNames)
        if (option.flag == flag) return option.name;
    return {};
}

// Always returns false, so each check can end with `return fail(...)` and hand the message up
// unchanged.
bool fail(std::string& error, const std::string& what) {
    error = what + " (see kova --help)";
    return false;
}

// Stores one option's value; false with a message when the value is not valid.
bool store(const OptionName& option, std::string_view value, Options& options, std::string& error) {
    // Only --frames uses this; --seed parses into its own 32-bit value.
    uint64_t number = 0;
    switch (option.flag) {
    case Flag::Headless: options.headlessFile = value; break;
    case Flag::Record: options.recordFile = value; break;
    case Flag::Replay: options.replayFile = value; break;
    case Flag::Frames:
        // Zero passes parseNumber's range and is refused separately, so "--frames 0" gets the same
        // message as "--frames x".
        if (!parseNumber(value, false, MaxReplayFrames, number) || number == 0)
            return fail(error, "--frames needs a whole number from 1 to 4294967295, not '" + std::string(value) + "'");
        options.frames = number;
        break;
    case Flag::Seed: {
        uint32_t seed = 0;
        if (!parseSeedValue(value, seed)) return fail(error, "--seed " + seedRefusal(value));
        options.seed = seed;
        break;
    }
    case Flag::Trace: options.trace = true; break;
    case Flag::Dump: options.dump = true; break;
    case Flag::Force: options.force = true; break;
    case Flag::Json: options.json = true; break;
    case Flag::Chart: options.chart = true; break;
    case Flag::All: options.all = true; break;
    case Flag::Rebuild: options.rebuild = true; break;
    case Flag::Config: options.configFile = value; break;
    case Flag::Ghost: options.ghostFile = value; break;
    case Flag::Forget: options.forgetFile = value; break;
    case Flag::NoSave: options.noSave = true; break;
    case Flag::Display:
        if (value == "auto") options.display = Options::Display::Auto;
        else if (value == "full") options.display = Options::Display::Full;
        else if (value == "compact") options.display = Options::Display::Compact;
        else return fail(error, "--display needs auto, full or compact, not '" + std::string(value) + "'");
        break;
    case Flag::NoPanel: options.noPanel = true; break;
    case Flag::Resize: options.resize = true; break;
    case Flag::Colours:
        if (value != "console" && value != "terminal" && value != "distinct")
            return fail(error, "--colours needs terminal, console or distinct, not '" + std::string(value) + "'");
        // Both flags stay false for "terminal", which is the default colours; "console" and
        // "distinct" each set exactly one of them.
        options.consoleColours = value == "console";
        options.distinctColours = value == "distinct";
        break;
    case Flag::Input: {
        InputChoice choice;
        // The parsed choice only checks the text; the text itself is stored, and is read again
        // later by whatever takes the input.
        if (!parseInputChoice(value, choice))
            return fail(error, "--input needs " + inputChoiceList() + ", not '" + std::string(value) + "'");
        options.input = value;
        break;
    }
    case Flag::Speed:
        // parseViewerSpeed answers a refused value with a negative number, which is why
        // Options::speed uses -1 for "not given" and this test reads below zero as a refusal.
        options.speed = parseViewerSpeed(value);
        if (options.speed < 0) return fail(error, "--speed " + speedRefusal(value));
        break;
    case Flag::Link: options.linkFile = value; break;
    case Flag::Page: options.linkPage = value; break;
    case Flag::From: {
        SeekTarget target;
        if (!parseSeekTarget(value, target))
            return fail(error, "--from needs a frame number, level:L (0 to 999) or section:S (1 to 10), not '" +
                                   std::string(value) + "'");
        options.from = target;
        break;
    }
    // These store nothing: the mode is chosen from `seen` once every argument has been read.
    case Flag::Records:
    case Flag::Help:
    case Flag::Version: break;
    }
    return true;
}

// The records, the bindings and saving.
bool checkPlayerFiles(const bool* seen, std::string& error) {
    auto has = [seen](Flag flag) { return seen[static_cast<int>(flag)]; };
    if (has(Flag::Json) && !has(Flag::Records)) return fail(error, "--json needs --records");
    if (has(Flag::Rebuild) && !has(Flag::Records)) return fail(error, "--rebuild needs --records");
    if (has(Flag::Chart) && !has(Flag::Records)) return fail(error, "--chart needs --records");
    if (has(Flag::All) && !has(Flag::Records)) return fail(error, "--all needs --records");
    // --forget stands alone: any other option seen, switches included, is refused, e.g. "--forget
    // x --all" gives "--forget takes no other option" rather than "--all needs --records".
    if (has(Flag::Forget))
        for (int other = 0; other < FlagCount; ++other)
            if (other != static_cast<int>(Flag::Forget) && seen[other])
                return fail(error, "--forget takes no other option");
    if (has(Flag::Chart) && has(Flag::Json)) return fail(error, "--chart cannot be used with --json");
    // These options each start or shape a game, which --records never plays; the first one in this
    // list's order is the one named.
    if (has(Flag::Records))
        for (Flag other : {Flag::Headless, Flag::Frames, Flag::Seed, Flag::Record, Flag::Replay, Flag::Config, Flag::NoSave,
                           Flag::Input, Flag::Speed, Flag::From})
            if (has(other)) return fail(error, std::string(nameOf(other)) + " cannot be used with --records");
    if (has(Flag::Config) && has(Flag::Headless)) return fail(error, "--config cannot be used with --headless");
    // The display options only mean something when a terminal is drawn, so they are refused with
    // the two modes that draw nothing.
    for (Flag shown : {Flag::Display, Flag::NoPanel, Flag::Resize, Flag::Colours})
        if (has(shown) && (has(Flag::Headless) || has(Flag::Records)))
            return fail(error, std::string(nameOf(shown)) + " is for the terminal (not --headless or --records)");
    if (has(Flag::Input) && has(Flag::Headless)) return fail(error, "--input cannot be used with --headless");
    // Allowed with --record, since a recorded live game can still skip the games folder.
    if (has(Flag::NoSave) && (has(Flag::Headless) || has(Flag::Replay)))
        return fail(error, "--no-save is for playing (watching and --headless keep nothing)");
    return true;
}

// Options that only mean something together with another.
bool checkCombinations(const bool* seen, std::string& error) {
    auto has = [seen](Flag flag) { return seen[static_cast<int>(flag)]; };
    if (has(Flag::Headless) && has(Flag::Record)) return fail(error, "--record cannot be used with --headless");
    if (has(Flag::Headless) && has(Flag::Replay))
        return fail(error, "--replay cannot be used with --headless (give the file to --headless)");
    if (has(Flag::Record) && has(Flag::Replay)) return fail(error, "--record cannot be used with --replay");
    if (has(Flag::Trace) && !has(Flag::Headless)) return fail(error, "--trace needs --headless");
    if (has(Flag::Dump) && !has(Flag::Headless)) return fail(error, "--dump needs --headless");
    // Both modes read a replay file, and frames past the file's end are run with no keys held.
    if (has(Flag::Frames) && !has(Flag::Headless) && !has(Flag::Replay))
        return fail(error, "--frames needs --headless or --replay");
    if (has(Flag::Force) && !has(Flag::Record)) return fail(error, "--force needs --record");
    if (has(Flag::Speed) && !has(Flag::Replay)) return fail(error, "--speed needs --replay");
    if (has(Flag::From) && !has(Flag::Replay)) return fail(error, "--from needs --replay");
    // The ghost races a live game, so it is refused wherever no game is played.
    if (has(Flag::Ghost) && (has(Flag::Replay) || has(Flag::Headless) || has(Flag::Records)))
        return fail(error, "--ghost is for playing (not --replay, --headless or --records)");
    if (has(Flag::Page) && !has(Flag::Link)) return fail(error, "--page needs --link");
    // --link stands alone but for --page. The first other flag in enum order is named: "--link f
    // --json" gives "--json cannot be used with --link", before checkPlayerFiles could ask for
    // --records.
    if (has(Flag::Link))
        for (int other = 0; other < FlagCount; ++other)
            if (seen[other] && other != static_cast<int>(Flag::Link) && other != static_cast<int>(Flag::Page))
                return fail(error, std::string(nameOf(static_cast<Flag>(other))) + " cannot be used with --link");
    return checkPlayerFiles(seen, error);
}

}  // namespace

// The upper bound is 0xFFFFFFFF, so the narrowing cast below cannot lose bits.
bool parseSeedValue(std::string_view value, uint32_t& seed) {
    uint64_t number = 0;
    if (!parseNumber(value, true, 0xFFFFFFFFu, number)) return false;
    seed = static_cast<uint32_t>(number);
    return true;
}

std::string seedRefusal(std::string_view value) {
    return "needs a number from 0 to 4294967295 (decimal or 0x-hex), not '" + std::string(value) + "'";
}

std::string speedRefusal(std::string_view value) {
    return "needs one of 1/4 1/2 1 2 4 8 16 max, not '" + std::string(value) + "'";
}

// Resets `options` first, so values from an earlier call never leak into a failed or partial
// parse.
bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    options = Options{};
    bool seen[FlagCount] = {};
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        // The name stops at the first '=': "--frames=100" gives the name "--frames" and the value
        // "100"; "--seed==5" gives the value "=5", which the seed check then refuses.
        std::string_view name = argument.substr(0, argument.find('='));
        const OptionName* option = argument.substr(0, 2) == "--" ? findOption(name) : nullptr;
        if (option == nullptr) {
            // A lone "-" and any text not starting with '-' are unexpected arguments; "-x" or a
            // "--" word that is not in the table is an unknown option.
            if (argument.substr(0, 1) == "-" && argument != "-") return fail(error, "unknown option '" + std::string(name) + "'");
            return fail(error, "unexpected argument '" + std::string(argument) + "'");
        }
        bool inlineValue = name.size() < argument.size();
        // Repeats are refused for switches too, and before store, so "--seed 1 --seed 2" fails on
        // the second rather than keeping either.
        if (seen[static_cast<int>(option->flag)]) return fail(error, std::string(option->name) + " given twice");
        seen[static_cast<int>(option->flag)] = true;
        std::string_view value;
        if (option->value == nullptr) {
            if (inlineValue) return fail(error, std::string(option->name) + " takes no value");
        } else if (inlineValue) {
            value = argument.substr(name.size() + 1);
        } else if (i + 1 < argc && !(std::string_view(argv[i + 1]).substr(0, 2) == "--")) {
            value = argv[++i];
        }
        // An empty value is refused whether it was "--seed=", an empty argument, or a missing last
        // argument; store never sees an empty value for an option that needs one.
        if (option->value != nullptr && value.empty())
            return fail(error, std::string(option->name) + " needs " + option->value);
        if (!store(*option, value, options, error)) return false;
    }
    // Precedence when several mode options are seen: help, version, headless, records, link,
    // forget; with none of them the reset mode Play stands.
    if (seen[static_cast<int>(Flag::Help)]) options.mode = Options::Mode::Help;
    else if (seen[static_cast<int>(Flag::Version)]) options.mode = Options::Mode::Version;
    else if (seen[static_cast<int>(Flag::Headless)]) options.mode = Options::Mode::Headless;
    else if (seen[static_cast<int>(Flag::Records)]) options.mode = Options::Mode::Records;
    else if (seen[static_cast<int>(Flag::Link)]) options.mode = Options::Mode::Link;
    else if (seen[static_cast<int>(Flag::Forget)]) options.mode = Options::Mode::Forget;
    // Help and version skip the combination rules, so "--help --frames 3" prints the usage. Values
    // are still checked while parsing, so "--help --frames 0" is refused.
    if (options.mode == Options::Mode::Help || options.mode == Options::Mode::Version) return true;
    return checkCombinations(seen, error);
}

namespace {

// `text` after `first`, wrapped into lines of at most 79 characters under the option column.
std::string optionLines(const std::string& first, const std::string& text) {
    // Width 79 leaves the usage text one column short of an 80-column terminal.
    constexpr size_t Width = 79;
    const std::string indent(first.size(), ' ');
    std::string lines = first;
    size_t lineLength = first.size();
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const size_t word = end - start;
        // `fresh` means nothing follows the indent on this line yet, which also holds for the
        // first word after `first`, since `first` and the indent have the same length. A fresh
        // word takes no leading space and is never moved, so a word wider than the line stays
        // whole.
        const bool fresh = lineLength == indent.size();
        if (!fresh && lineLength + 1 + word > Width) {
            lines += "\n" + indent;
            lineLength = indent.size();
        } else if (!fresh) {
            lines += ' ';
            ++lineLength;
        }
        lines.append(text, start, word);
        lineLength += word;
        // Steps past the space; after the last word `start` passes the end of `text` and the loop
        // ends.
        start = end + 1;
    }
    return lines + "\n";
}

}  // namespace

const char* usageText() {
    // Built on the first call only; the static string lives to the program's end, so the pointer
    // returned below stays valid for every caller.
    static const std::string text =
        "usage: kova [--record FILE [--force] |\n"
        "             --replay FILE [--frames N] [--speed X] [--from POINT]]\n"
        "            [--seed N] [--config FILE] [--no-save] [--display MODE] [--no-panel]\n"
        "            [--resize] [--colours COLOURS] [--input SOURCE] [--ghost FILE]\n"
        "       kova --headless FILE [--frames N] [--seed N] [--trace] [--dump]\n"
        "       kova --records [--json | --chart] [--all] [--rebuild]\n"
        "       kova --forget FILE\n"
        "       kova --link FILE [--page URL]\n"
        "       kova --help | --version\n"
        "\n"
        "Plays KOVA in the terminal, or runs it without one from a replay file.\n"
        "\n"
        "  --headless FILE  run without a terminal, as fast as possible, from the replay\n"
        "                   file FILE (\"-\" for standard input)\n"
        "  --frames N       stop after N frames; frames beyond the file hold no keys\n"
        "  --seed N         start tick of the piece randomizer, 0 to 4294967295\n"
        "                   (decimal or 0x-hex); overrides the file's seed\n"
        "  --trace          print player 0's values after every frame, one JSON line each\n"
        "  --dump           print the whole game state at the end as one JSON line\n"
        "  --record FILE    play in the terminal and write the keys to FILE\n"
        "  --force          let --record overwrite an existing FILE\n"
        "  --replay FILE    show a replay file in the terminal (or best, last, a name\n"
        "                   --records lists): Space pauses and resumes,\n"
        "                   . steps one frame while paused, , steps one frame back,\n"
        "                   [ and ] jump to the previous and next section, Home to the\n"
        "                   start, End to where the game ended, + and - change the\n"
        "                   speed, Esc leaves\n"
        "  --speed X        the replay's first speed: 1/4 1/2 1 2 4 8 16 max (default 1)\n"
        "  --from POINT     start the replay paused at POINT: a frame number, level:L\n"
        "                   (the first frame at level L or above) or section:S (1-10)\n"
        "  --ghost FILE     race a game in the second well, frame for frame: best (the\n"
        "                   game --records ranks first), last, or a replay file\n"
        "  --config FILE    key bindings (default ~/.config/kova/kova.conf, if it exists)\n"
        "  --no-save        keep no copy of this run's games in ~/.local/share/kova/games\n"
        "                   (every game is kept there otherwise, and listed by --records)\n"
        "  --display MODE   auto (full when the terminal has 80 x 50, else compact),\n"
        "                   full (the 80 x 50 picture) or compact (80 x 24, half blocks)\n"
        "  --no-panel       no side panel (level, score, time, grade) beside the picture\n"
        "  --resize         ask a smaller terminal for the picture's size (80 x 50, or\n"
        "                   80 x 24 with --display compact); the game never resizes\n"
        "                   the window otherwise\n"
        "  --colours COLOURS  terminal (its own sixteen colours, the default), console\n"
        "                   (the classic console's colours) or distinct (piece colours\n"
        "                   told apart with colour-vision deficiencies, by lightness\n"
        "                   too); exact where COLORTERM=truecolor, else the nearest\n"
        "                   the terminal has\n"
        + optionLines("  --input SOURCE   ", inputChoiceHelp()) +
        "  --records        print the best and the last games kept\n"
        "  --json           with --records: every game kept, as one JSON object\n"
        "  --rebuild        with --records: rebuild the index from the kept replay files\n"
        "  --chart          with --records: grade, level and section times as a chart\n"
        "  --all            with --records: also the games left before a piece locked\n"
        "                   (kept, but left out of the table and the chart otherwise;\n"
        "                   --json always lists every game)\n"
        "  --forget FILE    remove a kept game (a name --records lists, best or last) and\n"
        "                   its index entry\n"
        "  --link FILE      print a link to the browser page that plays the replay FILE\n"
        "                   (the replay travels in the link's #r= fragment)\n"
        "  --page URL       the page the link opens (default: index.html, relative; put\n"
        "                   the page's address before it, see README.md)\n"
        "  --help           print this text\n"
        "  --version        print the version\n"
        "\n"
        "Keys: Left/Right move, Down locks a landed piece, A/D turn counter-clockwise,\n"
        "S turns clockwise, Esc quits, F3/F4 switch frame stepping on/off, P pauses,\n"
        "F1 or ? shows the keys; R in the\n"
        "game-over box plays again. kova.conf lines \"BUTTON = KEY[, KEY...]\" rebind\n"
        "them (BUTTON: left right up down a s d enter; KEY: Left Right Up Down Enter\n"
        "Space Tab, a letter or digit, F1..F12, ...).\n"
        "\n"
        "Replay files (\"kova-replay 1\"): after the line \"kova-replay 1\" and an optional\n"
        "\"seed N\", each line is \"COUNT KEYS\": COUNT frames holding KEYS, which is \"-\" or\n"
        "keys joined by + (left right up down a s d enter; esc f3 f4 occur once).\n"
        "Lines starting with # are comments.\n";
    // Returned as a C string so main can pass it straight to std::fputs.
    return text.c_str();
}
