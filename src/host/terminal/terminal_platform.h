// The terminal backend of the platform layer, with ncurses and the
// terminal's own sequences. Driven by the frame loop through Platform; set up
// and read by runTerminal. Its methods live in one file per job:
// terminal_platform.cpp (the platform calls), terminal_screen.cpp (taking and
// giving back the terminal, the picture, resizes and stops, the size notice),
// terminal_input.cpp (reading and decoding keys, the key protocol, held keys)
// and terminal_report.cpp (the report box); the clock is terminal_clock.h.
//
// - open: the title, raw mode (Ctrl+C and Ctrl+Z are keys), the alternate
//   screen with colours and no typeahead check, the key source (kitty,
//   win32, x11, console or guess: key_source.h), a request for 80x50; then it
//   waits until the picture fits (Escape leaves). A key source asked for with
//   --input that is not available is refused: open returns false and
//   inputRefusal says why.
// - close: gives the terminal back whole.
// - sample: the key source's held keys through the bindings and the command
//   keys (key_queue.h, which also steps frames); a hang-up, SIGTERM or a
//   terminal that has gone away asks the game to end.
// - present: feeds ncurses the cells that changed, one doupdate: the full
//   picture or the compact one (display_layout.h), centred, and the side
//   panel (side_panel.h) where there is room. A terminal too small for either
//   gets a notice, and sample waits there: no frame runs until it fits again.
// - report: a modal box over the frozen picture; the text is kept so that
//   runTerminal prints it once the terminal is restored. When offered, R
//   closes it and asks for another game.
// - The replay viewer's keys (Space . + - Esc) are kept aside from the
//   frame's input for the viewer to take each tick; its status line is kept
//   for the panel.
#pragma once
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/bindings.h"
#include "host/platform.h"
#include "host/terminal/console_keys.h"
#include "host/terminal/display_layout.h"
#include "host/replay_viewer.h"
#include "host/terminal/held_keys.h"
#include "host/terminal/key_decoder.h"
#include "host/terminal/key_queue.h"
#include "host/terminal/key_source.h"
#include "host/terminal/screen_model.h"
#include "host/terminal/side_panel.h"
#include "host/terminal/terminal_output.h"
#include "host/terminal/terminal_size.h"
#include "host/terminal/x11_keys.h"

struct screen;  // ncurses' SCREEN
struct Game;

// How the picture is shown: set by runTerminal from the command line.
struct DisplayOptions {
    DisplayChoice display = DisplayChoice::Auto;
    bool panel = true;
    bool consoleColours = false;  // the console's RGB values where the terminal has 24-bit colour
};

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
    // The key source --input asked for (auto by default); before open.
    void setInputChoice(InputChoice choice) { inputChoice_ = choice; }
    // The console ioctls the console source uses (tests fake them); before open.
    void setConsoleIoctls(const ConsoleIoctls& ioctls) { consoleIoctls_ = &ioctls; }
    // The key source in use: "kitty", "win32", "x11", "console" or "guess".
    const char* inputSourceName() const { return keySourceName(source_); }
    KeySourceKind inputSource() const { return source_; }
    bool exactKeys() const { return keySourceIsExact(source_); }
    // Why open refused the key source --input asked for; empty when it did not.
    const std::string& inputRefusal() const { return inputRefusal_; }
    bool hasReport() const { return !reportLines_.empty(); }
    // The terminal stopped answering (end of input or an I/O error): it is gone.
    bool terminalGone() const { return inputGone_; }
    // The report as printed: caption, then the laid-out lines.
    std::string reportText() const;
    // The report box takes R for another game (when playing, not watching).
    void offerPlayAgain(bool offer) { playAgainOffered_ = offer; }
    // The replay viewer's status ("frame N / M  SPEEDx") last shown; "" when not watching.
    const char* viewerStatus() const { return summary_.status; }

    // ViewerHost.
    int takeViewerKeys(uint16_t* keys, int max) override;

    // Set before open.
    void setDisplayOptions(const DisplayOptions& options) { displayOptions_ = options; }
    // An extra line at the panel's foot (a replay viewer's position); copied, cut to fit.
    void setPanelLine(const char* text);
    // How the picture is shown now.
    const DisplayLayout& layout() const { return layout_; }

    bool open() override;
    void close() override { restoreTerminal(); }
    FrameSample sample(bool waitForEvent) override;
    void present(const CellBuffer& cells, const GameSummary& summary) override;
    int64_t now() override;
    void sleepUntil(int64_t ns) override;
    uint32_t tickCount() override;
    AfterReport report(const char16_t* text, const char16_t* caption) override;

private:
    static constexpr int PictureCells = ScreenCols * ScreenRows;

    // The platform calls' parts.
    void setTitle(const char16_t* title);
    void askForSize(int cols, int rows);

    // Input.
    void pump();
    void takeDecoded(const DecodedEvent* events, int count, int64_t now);
    void waitForInput(int timeoutMs);
    void waitForKeyEvent();
    bool queuedPress(uint16_t virtualKey) const { return ::queuedPress(keys_, virtualKey); }
    void dropKeys() { dropQueuedKeys(keys_); }
    ButtonBits heldButtons(int64_t now);
    bool quitRequested();
    void detectKeyProtocol();
    KeySourceFacts findKeySources();
    void useKeySource(KeySourceKind kind);
    void switchToWin32();
    void giveKeySourceBack();
    void applyKeySourceMode();

    // Output.
    void takeOverScreen();
    void applyInputMode();
    void setUpColours();
    void writeTerminal(const std::string& bytes);
    void armEmergencyRestore();
    int outFd() const;
    void handleSignalsNoted();
    void takeBackAfterStop();
    void redrawIfNoted();
    void applyResize(bool onlyIfChanged);
    bool pictureFits() const;
    int originX() const;
    int originY() const;
    void putCell(int y, int x, const Cell& cell);
    void drawPicture(bool all);
    void drawPanel(bool all);
    void drawSizeNotice(bool starting);
    bool holdWhileTooSmall();
    void useConsoleColours(int* colours);
    void waitUntilPictureFits();
    void drawReportBox(const std::u16string& caption);
    AfterReport showReport(const char16_t* text, const char16_t* caption);
    void keepViewerKeys();

    std::optional<uint32_t> seed_;
    const KeyBindings& bindings_;

    screen* screen_ = nullptr;
    TerminalOutput out_{};
    bool narrow_ = false;  // the locale is not UTF-8: ASCII and line drawing
    SizePoll sizePoll_{};
    termios originalMode_{};
    bool haveOriginalMode_ = false;
    bool rawWanted_ = false;
    bool titlePushed_ = false;
    bool kittyPushed_ = false;
    bool focusReporting_ = false;
    bool sizeRequested_ = false;
    int originalCols_ = 0;
    int originalRows_ = 0;
    int givenCols_ = 0;  // the size the terminal took after the request; 0 before
    int givenRows_ = 0;
    ColourDepth depth_ = ColourDepth::None;
    bool paletteChanged_ = false;  // colours 16-31 set to the console's
    int cols_ = 0;
    int rows_ = 0;

    Cell picture_[PictureCells] = {};  // the last picture presented
    Cell shown_[PictureCells] = {};    // what ncurses was last fed
    bool shownValid_ = false;
    DisplayOptions displayOptions_{};
    DisplayLayout layout_{};
    Cell compact_[CompactCells] = {};  // the compact picture of picture_
    Cell compactShown_[CompactCells] = {};
    GameSummary summary_{};  // what the last present showed beside the picture
    bool haveSummary_ = false;
    char panelLine_[PanelExtraSize] = {};
    PanelText panelText_{};
    Cell panel_[PanelRows * PanelCols] = {};
    Cell panelShown_[PanelRows * PanelCols] = {};
    std::vector<int> changed_;
    bool leftAtNotice_ = false;  // Escape on the size notice before the start

    KeyDecoder decoder_{};
    HeldKeys held_{};
    KeyQueue keys_{};
    bool inputGone_ = false;
    bool kittyAnswered_ = false;
    bool attributesAnswered_ = false;
    // The key source.
    InputChoice inputChoice_ = InputChoice::Auto;
    const ConsoleIoctls* consoleIoctls_ = &realConsoleIoctls();
    KeySourceKind source_ = KeySourceKind::Guess;
    bool tryWin32_ = false;  // auto: win32-input-mode asked for; its first record switches to it
    bool win32On_ = false;   // CSI ?9001h written
    bool stepping_ = false;  // the last sample waited for a key event
    ConsoleKeys console_{};
    XKeys x_{};  // stays in place while open (libX11 keeps its address)
    std::string inputRefusal_;

    static constexpr int ViewerKeyQueueSize = 16;
    bool viewerKeysWanted_ = false;  // a viewer takes them: set by its first takeViewerKeys
    uint16_t viewerKeys_[ViewerKeyQueueSize] = {};
    int viewerKeyCount_ = 0;

    bool playAgainOffered_ = false;
    bool seedUsed_ = false;
    std::u16string reportCaption_;
    std::vector<std::u16string> reportLines_;
};
