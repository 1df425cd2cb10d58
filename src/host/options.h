// The command line.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/replay_viewer.h"

struct Options {
    // Grouped by size, so the record packs without holes.
    std::string headlessFile;  // --headless FILE ("-" for standard input)
    std::string recordFile;  // --record FILE
    std::string replayFile;  // --replay FILE
    std::string configFile;  // --config FILE: key bindings
    std::string linkFile;  // --link FILE: print a link to the page that plays it
    std::string linkPage = "index.html";  // --page URL: the page the link opens
    std::string forgetFile;  // --forget FILE: a kept game to remove
    std::string ghostFile;  // --ghost FILE: a kept game raced in the second well ("best", "last" or a file)
    std::string input = "auto";  // --input: where the terminal reads held keys from
    std::optional<uint64_t> frames;  // --frames N
    std::optional<uint32_t> seed;  // --seed N
    std::optional<SeekTarget> from;  // --from POINT: where the replay viewer starts
    int speed = -1;  // --speed X: the replay viewer's first speed (an index of ViewerSpeeds); -1 when not given
    enum class Mode { Play, Headless, Records, Forget, Link, Help, Version } mode = Mode::Play;
    enum class Display { Auto, Full, Compact } display = Display::Auto;  // --display
    bool trace = false;  // --trace
    bool dump = false;  // --dump
    bool force = false;  // --force
    bool json = false;  // --records --json
    bool chart = false;  // --records --chart
    bool all = false;  // --records --all: also the games left before a piece locked
    bool rebuild = false;  // --records --rebuild
    bool noSave = false;  // --no-save: keep no copy of this run's games
    bool noPanel = false;  // --no-panel
    bool resize = false;  // --resize: ask the terminal for the picture's size
    bool consoleColours = false;  // --colours console (else terminal)
    bool distinctColours = false;  // --colours distinct: told apart with colour-vision deficiencies
};

// Parses argv; on failure returns false with a one-line message in `error`.
bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error);
const char* usageText();

// The values of --seed and --speed; the page refuses its ?seed= and ?speed= by the same rules and words.
bool parseSeedValue(std::string_view value, uint32_t& seed);
// What is wrong with a refused value, after the option's name: "needs ..., not 'VALUE'".
std::string seedRefusal(std::string_view value);
std::string speedRefusal(std::string_view value);
