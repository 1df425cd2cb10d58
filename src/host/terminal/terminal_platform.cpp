// The terminal platform's calls and its clock; the screen, the input and the
// report box each have a file of their own (terminal_screen.cpp,
// terminal_input.cpp, terminal_report.cpp).
#include "host/terminal/terminal_platform.h"

#include <curses.h>
#include <unistd.h>

#include "host/terminal/terminal_clock.h"

TerminalPlatform::TerminalPlatform(std::optional<uint32_t> seed, const KeyBindings& bindings)
    : seed_(seed), bindings_(bindings) {
    openTerminalOutput(out_);
}

TerminalPlatform::~TerminalPlatform() {
    restoreTerminal();
    closeTerminalOutput(out_);
}

int TerminalPlatform::outFd() const { return out_.fd >= 0 ? out_.fd : STDOUT_FILENO; }

bool TerminalPlatform::open() {
    setTitle(ConsoleTitle);
    pinForPacing();
    rawWanted_ = true;
    if (screen_ == nullptr) takeOverScreen();
    if (!inputRefusal_.empty()) {  // --input named a source that is not here
        restoreTerminal();
        return false;
    }
    askForSize(ScreenCols, displayOptions_.display == DisplayChoice::Compact ? CompactRows : ScreenRows);
    curs_set(0);
    waitUntilPictureFits();
    return !leftAtNotice_ && !quitRequested();
}

uint32_t TerminalPlatform::tickCount() {
    if (seed_ && !seedUsed_) {
        seedUsed_ = true;
        return *seed_;
    }
    return static_cast<uint32_t>(monotonicNs() / 1'000'000);
}

int64_t TerminalPlatform::now() { return monotonicNs(); }

void TerminalPlatform::sleepUntil(int64_t ns) { sleepUntilNs(ns); }
