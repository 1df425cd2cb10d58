// The program entry: the command line, then the headless runner or the terminal.
#include <cstdio>
#include <exception>
#include <string>

#include "host/headless/runner.h"
#include "host/options.h"
#include "host/records_rebuild.h"
#include "host/session.h"
#include "host/share_link.h"
#include "host/utf8.h"

#ifdef KOVA_HAS_TERMINAL
#include "host/terminal/terminal.h"
#endif
#ifdef _WIN32
#include "host/windows/windows_main.h"
#endif

#ifndef KOVA_VERSION
// A build that does not define the version answers --version with "unknown".
#define KOVA_VERSION "unknown"
#endif

namespace {

// Every mode but Play prints or works and returns its own exit status at once; Play falls through
// to the play-only argument check, the indexing of left-over games and the backend.
int run(const Options& options) {
    switch (options.mode) {
    case Options::Mode::Help: std::fputs(usageText(), stdout); return 0;
    case Options::Mode::Version: std::printf("kova %s\n", KOVA_VERSION); return 0;
    case Options::Mode::Headless: return runHeadless(options, stdout, stderr);
    case Options::Mode::Records:
        return runRecords(options.json, options.rebuild, stdout, stderr, systemEnv, options.chart, options.all);
    case Options::Mode::Link: return runLink(options, stdout, stderr);
    case Options::Mode::Forget: return forgetGame(options.forgetFile, stdout, stderr);
    case Options::Mode::Play: break;
    }
    std::string error;
    // The play arguments are checked only once the mode is known to be Play, and a refusal returns
    // before the left-over games are indexed or a terminal is taken.
    if (!checkPlayArguments(options, error)) {
        printError(error);
        return ExitRefused;
    }
    // Games that ended by a crash after their file was placed join the records now.
    if (!options.noSave && options.replayFile.empty()) indexUnindexedGames(systemEnv, stderr);
#if defined(_WIN32)
    return runWindows(options);
#elif defined(KOVA_HAS_TERMINAL)
    return runTerminal(options);
#else
    // With no terminal backend, play cannot run; this exits with 2, the same status as a refused
    // command line.
    std::fputs("kova: this build has no terminal; use --headless FILE (see kova --help)\n", stderr);
    return 2;
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Runs before parseOptions, so even a command-line error goes out through the prepared
    // streams.
    setUpWindowsStreams();
#endif
    Options options;
    std::string error;
    // A refused command line exits with 2 before any mode runs; a std::exception thrown from any
    // mode is printed and exits with 1.
    if (!parseOptions(argc, argv, options, error)) {
        printMessage(stderr, error);
        return 2;
    }
    try {
        return run(options);
    } catch (const std::exception& fault) {
        printMessage(stderr, fault.what());
        return 1;
    }
}
