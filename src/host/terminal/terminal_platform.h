// The terminal backend of the platform layer: the game's console calls done
// with ncurses and the terminal's own sequences. Driven by the console host
// and the frame loop through Platform; set up and read by runTerminal.
//
// What each console call does here:
// - setTitle: pushes the terminal's title stack, sets "KOVA Console ...".
// - setInputMode(0): raw mode (Ctrl+C and Ctrl+Z are keys); the saved mode
//   puts line mode and echo back.
// - createScreen: ncurses takes the terminal (alternate screen, colours, no
//   typeahead check), asks for the kitty keyboard protocol and pushes its flags.
// - setScreenSize: asks the terminal for 80x50 when it is smaller.
// - present: feeds ncurses the cells that changed, centred, one doupdate; a
//   terminal too small gets the picture clipped and a notice. The first
//   present of the game waits until the picture fits (Escape leaves).
// - activateScreen(previous output): gives the terminal back whole.
// - setControlHandler: SIGHUP/SIGTERM (and SIGINT/SIGQUIT) reach the handler.
// - keyDown: the held-key tracker; peek/read/flush: decoded key events.
// - showReport: a modal box over the frozen picture; the text is kept so that
//   runTerminal prints it once the terminal is restored.
#pragma once
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/platform.h"
#include "host/replay.h"
#include "host/terminal/held_keys.h"
#include "host/terminal/key_decoder.h"
#include "host/terminal/screen_model.h"
#include "host/terminal/terminal_output.h"
#include "host/terminal/terminal_size.h"

struct screen;  // ncurses' SCREEN

class TerminalPlatform final : public Platform {
public:
    // `seed`, when given, is what the first tickCount() answers.
    explicit TerminalPlatform(std::optional<uint32_t> seed);
    ~TerminalPlatform() override;
    TerminalPlatform(const TerminalPlatform&) = delete;
    TerminalPlatform& operator=(const TerminalPlatform&) = delete;

    // Watching a replay: the frame's keys and events come from `input`; the
    // terminal's own keys only quit (Escape).
    void setReplayInput(const FrameInput& input);
    // The key events the game read in its last sample.
    const std::vector<KeyEvent>& lastEvents() const { return lastEvents_; }
    // Gives the terminal back; does nothing the second time.
    void restoreTerminal();
    bool exactKeys() const { return held_.exact; }
    bool hasReport() const { return !reportLines_.empty(); }
    // The terminal stopped answering (end of input or an I/O error): it is gone.
    bool terminalGone() const { return inputGone_; }
    // The report as printed: caption, then the laid-out lines.
    std::string reportText() const;

    void setTitle(const char16_t* title) override;
    ConsoleHandle standardOutput() override { return OutputHandle; }
    ConsoleHandle standardInput() override { return InputHandle; }
    uint32_t inputMode(ConsoleHandle input) override;
    void setInputMode(ConsoleHandle input, uint32_t mode) override;
    ConsoleHandle createScreen() override;
    void setScreenSize(ConsoleHandle screen, int16_t cols, int16_t rows) override;
    void setCursor(ConsoleHandle screen, uint32_t size, bool visible) override;
    void setOutputMode(ConsoleHandle, uint32_t) override {}
    bool present(ConsoleHandle screen, const Cell* cells, int16_t cols, int16_t rows) override;
    void activateScreen(ConsoleHandle screen) override;
    void setWindow(ConsoleHandle, int16_t, int16_t, int16_t, int16_t) override {}
    void setControlHandler(ControlHandler handler, bool add) override;
    bool setWindowedMode(ConsoleHandle screen, int16_t& cols, int16_t& rows) override;

    uint64_t processAffinityMask() override;
    void pinThread(uint64_t mask) override;
    bool counterFrequency(int64_t& perSecond) override;
    int64_t counter() override;
    void sleepUntil(int64_t target) override;
    void sleepMs(uint32_t ms) override;
    uint32_t tickCount() override;

    bool keyDown(uint16_t virtualKey) override;
    int peekKeyEvents(ConsoleHandle input, KeyEvent* events, int max) override;
    int readKeyEvents(ConsoleHandle input, KeyEvent* events, int max) override;
    void flushKeyEvents(ConsoleHandle input) override;

    void showReport(const char16_t* text, const char16_t* caption) override;

private:
    static constexpr ConsoleHandle OutputHandle = 1;
    static constexpr ConsoleHandle InputHandle = 2;
    static constexpr ConsoleHandle ScreenHandle = 3;
    static constexpr uint32_t LineModeAndEcho = 0x7;
    static constexpr int QueueSize = 64;
    static constexpr int PictureCells = ScreenCols * ScreenRows;

    // Input.
    void pump();
    void takeDecoded(const DecodedEvent* events, int count, int64_t now);
    void waitForInput(int timeoutMs);
    bool queuedPress(uint16_t virtualKey) const;
    int takeEvents(KeyEvent* events, int max, bool remove);
    bool quitRequested();
    void deliverTermination();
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

    std::optional<uint32_t> seed_;
    bool replaying_ = false;
    FrameInput replayInput_{};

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
    ControlHandler handler_ = nullptr;
    bool gateArmed_ = false;  // the next present waits until the picture fits

    KeyDecoder decoder_{};
    HeldKeys held_{};
    KeyEvent queue_[QueueSize] = {};
    int queued_ = 0;
    bool inputGone_ = false;
    bool kittyAnswered_ = false;
    bool attributesAnswered_ = false;
    std::vector<KeyEvent> lastEvents_;

    bool seedUsed_ = false;
    std::u16string reportCaption_;
    std::vector<std::u16string> reportLines_;
};
