// The terminal backend of the platform layer. Driven by the session through
// Platform; set up and read by runTerminal. A thin layer over three parts,
// each a plain struct with its verbs, none of which calls another:
// the screen (terminal_screen.h), the keys (terminal_keys.h) and the undoing
// of what the game changed (terminal_restore.h, with terminal_signals.h).
// Where one part needs what another knows, this class passes it in.
//
// - open: the title, raw mode (Ctrl+C and Ctrl+Z are keys), the alternate
//   screen, the key source (kitty, win32, x11, console or guess:
//   key_source.h), a request for 80x50; then it waits until the picture
//   fits (Escape leaves). A key source asked for with --input that is not
//   available is refused: open returns false and inputRefusal says why.
// - close: gives the terminal back whole.
// - sample: the key source's held keys through the bindings and the command
//   keys (key_queue.h, which also steps frames); a hang-up, SIGTERM or a
//   terminal that has gone away asks the game to end. While the picture fits
//   in no mode, the size notice shows and sample waits: no frame runs until
//   it fits again.
// - present: the picture and the panel, after what a signal noted (a
//   resize, a continue after a stop).
// - report: a modal box over the frozen picture. When offered, R closes it
//   and asks for another game.
// - The replay viewer's keys (Space . + - Esc) are kept aside from the
//   frame's input for the viewer to take each tick.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "host/bindings.h"
#include "host/platform.h"
#include "host/replay_viewer.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_output.h"
#include "host/terminal/terminal_restore.h"
#include "host/terminal/terminal_screen.h"

class TerminalPlatform final : public Platform, public ViewerHost {
public:
    // `seed`, when given, is what the first tickCount() answers; `bindings`
    // are the keys of the buttons (kept by reference).
    TerminalPlatform(std::optional<uint32_t> seed, const KeyBindings& bindings);
    ~TerminalPlatform() override;
    TerminalPlatform(const TerminalPlatform&) = delete;
    TerminalPlatform& operator=(const TerminalPlatform&) = delete;

    // Gives the terminal back; does nothing the second time.
    void restoreTerminal();
    // Set before open: how the picture is shown, the key source --input asked
    // for (auto by default), the console ioctls the console source uses (tests fake them).
    void setDisplayOptions(const DisplayOptions& options) { screen_.options = options; }
    void setInputChoice(InputChoice choice) { keys_.choice = choice; }
    void setConsoleIoctls(const ConsoleIoctls& ioctls) { keys_.consoleIoctls = &ioctls; }
    // The report box takes R for another game (when playing, not watching).
    void offerPlayAgain(bool offer) { playAgainOffered_ = offer; }

    // The key source in use: "kitty", "win32", "x11", "console" or "guess".
    const char* inputSourceName() const { return keySourceName(keys_.source); }
    KeySourceKind inputSource() const { return keys_.source; }
    // What else the source's line should say (how the X window was chosen, a
    // fallback to the guess); null when nothing.
    const char* inputNote() const {
        if (keys_.xFallback != nullptr) return keys_.xFallback;
        return keys_.xNote.empty() ? nullptr : keys_.xNote.c_str();
    }
    // Why open refused the key source --input asked for; empty when it did not.
    const std::string& inputRefusal() const { return keys_.refusal; }
    // The terminal stopped answering (end of input or an I/O error): it is gone.
    bool terminalGone() const { return keys_.gone; }
    // What --colours could not have here; empty when it had all it asked for.
    const std::string& colourNote() const { return screen_.colourNote; }
    // How the picture is shown now.
    const DisplayLayout& layout() const { return screen_.layout; }

    // ViewerHost.
    int takeViewerKeys(uint16_t* keys, int max) override { return ::takeViewerKeys(keys_, keys, max); }

    bool open() override;
    void close() override { restoreTerminal(); }
    FrameSample sample(bool waitForEvent) override;
    void present(const CellBuffer& cells, const GameSummary& summary) override;
    int64_t now() override;
    void sleepUntil(int64_t ns) override;
    uint32_t tickCount() override;
    bool report(const char16_t* text, const char16_t* caption) override;

private:
    TakenModes takenModes() const;
    KeysLabel keysLabel() const;
    void armEmergencyRestore();
    void takeOverScreen();
    void handleSignalsNoted();
    void applyResize(bool onlyIfChanged);
    void redrawIfNoted();
    bool waitUntilPictureFits(bool starting);
    void waitForKeyEvent();

    std::optional<uint32_t> seed_;
    bool seedUsed_ = false;
    const KeyBindings& bindings_;
    bool playAgainOffered_ = false;
    bool leftAtNotice_ = false;  // Escape on the size notice before the start

    TerminalOutput out_{};
    TerminalRestore restore_{};
    TerminalScreen screen_{};
    TerminalKeys keys_{};
};
