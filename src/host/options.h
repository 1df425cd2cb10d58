// The command line.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

struct Options {
    enum class Mode { Play, Headless, Records, Help, Version } mode = Mode::Play;
    std::string headlessFile;  // --headless FILE ("-" for standard input)
    std::optional<uint32_t> seed;  // --seed N
    std::optional<uint64_t> frames;  // --frames N
    bool trace = false;  // --trace
    bool dump = false;  // --dump
    std::string recordFile;  // --record FILE
    bool force = false;  // --force
    std::string replayFile;  // --replay FILE
    bool json = false;  // --records --json
    bool rebuild = false;  // --records --rebuild
    std::string configFile;  // --config FILE: key bindings
    bool noSave = false;  // --no-save: keep no copy of this run's games
    enum class Display { Auto, Full, Compact } display = Display::Auto;  // --display
    bool noPanel = false;  // --no-panel
    bool consoleColours = false;  // --colours console (else terminal)
    std::string input = "auto";  // --input: where the terminal reads held keys from
    int speed = -1;  // --speed X: the replay viewer's first speed (an index of ViewerSpeeds); -1 when not given
};

// Parses argv; on failure returns false with a one-line message in `error`.
bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error);
const char* usageText();
