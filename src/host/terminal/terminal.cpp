#include "host/terminal/terminal.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/frame_loop.h"
#include "host/session.h"
#include "host/terminal/terminal_platform.h"
#include "host/terminal/terminal_signals.h"

// Last: term.h defines short lower-case macros.
#include <curses.h>
#include <term.h>

namespace {

// Everything that can be refused is checked before the terminal is touched.
bool checkTerminal(std::string& error) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        error = "standard input and output must be a terminal (kova --headless FILE runs without one)";
        return false;
    }
    const char* type = getenv("TERM");
    const std::string name = type != nullptr ? type : "";
    int status = 0;
    if (name.empty() || setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
        error = name.empty() ? "TERM is not set" : "unknown terminal type '" + name + "'";
        return false;
    }
    char* move = tigetstr("cup");
    const bool addressable = move != nullptr && move != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    if (!addressable) {
        error = "terminal type '" + name + "' cannot place the cursor";
        return false;
    }
    return true;
}

DisplayOptions displayOptionsOf(const Options& options) {
    DisplayOptions display;
    display.display = options.display == Options::Display::Full      ? DisplayChoice::Full
                      : options.display == Options::Display::Compact ? DisplayChoice::Compact
                                                                     : DisplayChoice::Auto;
    display.panel = !options.noPanel;
    display.consoleColours = options.consoleColours;
    return display;
}

ReplayRecorder* crashRecorder = nullptr;
void rescueCrashRecording() {
    if (crashRecorder != nullptr) rescueRecording(*crashRecorder);
}

}  // namespace

int runTerminal(const Options& options) {
    std::string error;
    Session session;
    if (!checkTerminal(error) || !openSession(options, session, error)) {
        printError(error);
        return ExitRefused;
    }
    ReplayRecorder& recorder = session.recorder;
    const bool recording = session.recording;

    installTerminalSignals();
    if (recording) {
        crashRecorder = &recorder;
        setFatalHook(rescueCrashRecording);
    }
    InputChoice input = InputChoice::Auto;
    parseInputChoice(options.input, input);  // the options allow only its words
    int code = 0;
    std::string report;
    std::string refusal;
    std::string keys;
    bool gone = false;
    auto game = std::make_unique<Game>();
    {
        TerminalPlatform terminal(session.seed, session.bindings);
        terminal.setDisplayOptions(displayOptionsOf(options));
        terminal.setGame(game.get());
        terminal.setInputChoice(input);
        LoopState loop;
        code = playSession(session, options.frames, terminal, *game, loop, error);
        terminal.restoreTerminal();
        report = terminal.hasReport() ? terminal.reportText() : shellReportAfterGame(*game);
        gone = terminal.terminalGone();
        refusal = terminal.inputRefusal();
        keys = std::string("Keys: ") + keySourceLine(terminal.inputSource()) + "\n";
    }
    setFatalHook(nullptr);
    crashRecorder = nullptr;
    std::string recordError;
    if (!refusal.empty()) {  // nothing was played
        discardRecording(recorder);
        removeTerminalSignals();
        printError(refusal);
        return ExitRefused;
    }
    if (recording && !finishRecording(recorder, game->startTick, recordError)) {
        printError(recordError);
        code = 1;
    }
    const bool terminated = terminationSignal() != 0 || gone;
    const bool hungUp = gone || terminationSignal() == SIGHUP;
    if (code == 0 && terminated) code = 128 + (terminationSignal() != 0 ? terminationSignal() : SIGHUP);
    removeTerminalSignals();
    if (code == 1 && !error.empty()) printError(error);
    // The result stays in the scrollback once the game's screen is gone.
    if (!report.empty() && !hungUp) std::fputs(report.c_str(), stdout);
    if (!hungUp) std::fputs(keys.c_str(), stdout);
    std::fflush(stdout);
    return code;
}
