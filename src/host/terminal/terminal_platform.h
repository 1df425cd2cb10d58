// The terminal backend of the platform layer, with ncurses and the
// terminal's own sequences. Driven by the frame loop through Platform; set up
// and read by runTerminal. Its methods live in one file per job:
// terminal_platform.cpp (the platform calls), terminal_screen.cpp (taking and
// giving back the terminal, the picture, resizes and stops, the size notice),
// terminal_input.cpp (reading and decoding keys, the key protocol, held keys)
// and terminal_report.cpp (the report box); the clock is terminal_clock.h.
//
// - open: the title, raw mode (Ctrl+C and Ctrl+Z are keys), the alternate
//   screen with colours and no typeahead check, the kitty keyboard protocol,
//   a request for 80x50; then it waits until the picture fits (Escape leaves).
// - close: gives the terminal back whole.
// - sample: the held-key tracker's buttons and the decoded command keys; a
//   hang-up, SIGTERM or a terminal that has gone away asks the game to end.
// - present: feeds ncurses the cells that changed, centred, one doupdate; a
//   terminal too small gets the picture clipped and a notice.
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
#include "host/replay_viewer.h"
#include "host/terminal/held_keys.h"
#include "host/terminal/key_decoder.h"
#include "host/terminal/screen_model.h"
#include "host/terminal/terminal_output.h"
#include "host/terminal/terminal_size.h"

struct screen;  // ncurses' SCREEN

// A decoded key as the input queue keeps it: a key went down or up.
struct KeyEvent {
    uint16_t virtualKey;
    uint8_t keyDown;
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
    bool exactKeys() const { return held_.exact; }
    bool hasReport() const { return !reportLines_.empty(); }
    // The terminal stopped answering (end of input or an I/O error): it is gone.
    bool terminalGone() const { return inputGone_; }
    // The report as printed: caption, then the laid-out lines.
    std::string reportText() const;
    // The report box takes R for another game (when playing, not watching).
    void offerPlayAgain(bool offer) { playAgainOffered_ = offer; }
    // The replay viewer's status ("frame N / M  SPEEDx"), for the panel; "" when not watching.
    const char* viewerStatus() const { return viewerStatus_; }

    // ViewerHost.
    int takeViewerKeys(uint16_t* keys, int max) override;
    void showViewerStatus(const char* text) override;

    bool open() override;
    void close() override { restoreTerminal(); }
    FrameSample sample(bool waitForEvent) override;
    void present(const CellBuffer& cells) override;
    int64_t now() override;
    void sleepUntil(int64_t ns) override;
    uint32_t tickCount() override;
    AfterReport report(const char16_t* text, const char16_t* caption) override;

private:
    static constexpr int QueueSize = 64;
    static constexpr int PictureCells = ScreenCols * ScreenRows;

    // The platform calls' parts.
    void setTitle(const char16_t* title);
    void askForSize(int cols, int rows);

    // Input.
    void pump();
    void takeDecoded(const DecodedEvent* events, int count, int64_t now);
    void waitForInput(int timeoutMs);
    bool queuedPress(uint16_t virtualKey) const;
    int takeEvents(KeyEvent* events, int max, bool remove);
    int readKeyEvents(KeyEvent* events, int max);
    bool quitRequested();
    void detectKeyProtocol();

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
    void drawSizeNotice(bool starting);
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
    int cols_ = 0;
    int rows_ = 0;

    Cell picture_[PictureCells] = {};  // the last picture presented
    Cell shown_[PictureCells] = {};    // what ncurses was last fed
    bool shownValid_ = false;
    std::vector<int> changed_;
    bool leftAtNotice_ = false;  // Escape on the size notice before the start

    KeyDecoder decoder_{};
    HeldKeys held_{};
    KeyEvent queue_[QueueSize] = {};
    int queued_ = 0;
    bool inputGone_ = false;
    bool kittyAnswered_ = false;
    bool attributesAnswered_ = false;

    static constexpr int ViewerKeyQueueSize = 16;
    bool viewerKeysWanted_ = false;  // a viewer takes them: set by its first takeViewerKeys
    uint16_t viewerKeys_[ViewerKeyQueueSize] = {};
    int viewerKeyCount_ = 0;
    char viewerStatus_[64] = {};

    bool playAgainOffered_ = false;
    bool seedUsed_ = false;
    std::u16string reportCaption_;
    std::vector<std::u16string> reportLines_;
};
