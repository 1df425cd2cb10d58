/*
 * Runs a game session in the terminal and reports on it to the shell. The terminal and the session
 * are checked and opened before anything is changed; then signal handling and crash hooks are
 * installed, and a TerminalPlatform scoped to one block drives the session. The values needed
 * after the game are copied out of the platform before it is destroyed, the hooks are cleared, and
 * the exit code is derived from refusal, failure and signals before the session's games and the
 * key-source line are printed.
 */
#include "host/terminal/terminal.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/frame_loop.h"
#include "host/report.h"
#include "host/session.h"
#include "host/utf8.h"
#include "host/terminal/screen_model.h"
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
    // setupterm loads the terminfo entry only so its capabilities can be checked; an unset TERM is
    // refused without trying it.
    if (name.empty() || setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
        error = name.empty() ? "TERM is not set" : "unknown terminal type '" + name + "'";
        return false;
    }
    char* move = tigetstr("cup");
    // tigetstr gives null when the capability is absent and (char*)-1 when the name is not a
    // string capability; either means no cursor addressing.
    const bool addressable = move != nullptr && move != reinterpret_cast<char*>(-1);
    // The entry loaded for the check is freed here, before any return, whether or not the terminal
    // passes.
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
    display.palette = options.distinctColours ? Palette::Distinct
                      : options.consoleColours ? Palette::Console
                                               : Palette::Terminal;
    display.resize = options.resize;
    return display;
}

void printShellReport(const char16_t* caption, const char16_t* text) {
    std::fputs(shellReport(caption, text).c_str(), stdout);
}

}  // namespace

int runTerminal(const Options& options) {
    std::string error;
    const auto owned = std::make_unique<Session>();  // the game value is large for a stack
    Session& session = *owned;
    // The terminal is checked before the session opens, so a refusal leaves no session to undo.
    if (!checkTerminal(error) || !openSession(options, session, error)) {
        printError(error);
        return ExitRefused;
    }

    installTerminalSignals();
    setCrashSession(&session);
    setFatalHook(rescueCrashSession);
    InputChoice input = InputChoice::Auto;
    parseInputChoice(options.input, input);  // the options allow only its words
    int code = 0;
    std::string refusal;
    std::string keys;
    bool gone = false;
    {
        TerminalPlatform terminal(session.seed, session.bindings);
        terminal.setDisplayOptions(displayOptionsOf(options));
        terminal.setInputChoice(input);
        terminal.offerPlayAgain(session.offerPlayAgain);
        // The session holds a pointer into the platform while watching; it is cleared below before
        // the block ends and the platform is destroyed.
        if (session.watching) session.viewerKeys = &terminal;
        session.endWithGame = session.watching;
        code = runSession(session, terminal, error);
        session.viewerKeys = nullptr;
        terminal.restoreTerminal();
        gone = terminal.terminalGone();
        refusal = terminal.inputRefusal();
        // After watching, the shell names the replay; after playing, where the keys came from.
        if (session.watching) {
            keys = "Replay: " + printableText(options.replayFile) + "\n";
        } else {
            keys = std::string("Keys: ") + keySourceLine(terminal.inputSource());
            // The note may carry the system's words (a library's error): shown, never obeyed.
            if (terminal.inputNote() != nullptr) keys += "; " + printableText(terminal.inputNote());
            keys += "\n";
        }
        // Everything printed after the game is gathered inside the block because the platform that
        // knows it is gone after the closing brace.
        if (!terminal.colourNote().empty()) keys += terminal.colourNote() + "\n";
    }
    setFatalHook(nullptr);
    setCrashSession(nullptr);
    // An input refusal means the game never ran, so its recordings are discarded and the report is
    // skipped.
    if (!refusal.empty()) {  // nothing was played
        discardSessionRecordings(session);
        removeTerminalSignals();
        printError(refusal);
        return ExitRefused;
    }
    if (sessionFailed(session)) code = 1;
    const bool terminated = terminationSignal() != 0 || gone;
    const bool hungUp = gone || terminationSignal() == SIGHUP;
    // A success ended by a signal exits 128 plus its number: SIGTERM (15) gives 143; a terminal
    // that went away with no signal counts as SIGHUP, giving 129. A failure keeps 1.
    if (code == 0 && terminated) code = 128 + (terminationSignal() != 0 ? terminationSignal() : SIGHUP);
    removeTerminalSignals();
    if (code == 1 && !error.empty()) printError(error);
    // The results stay in the scrollback once the game's screen is gone.
    printSessionGames(session, !hungUp, printShellReport);
    // With the terminal hung up the key-source line is not printed.
    if (!hungUp) std::fputs(keys.c_str(), stdout);
    std::fflush(stdout);
    return code;
}
