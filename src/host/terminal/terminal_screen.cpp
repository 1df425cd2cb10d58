// The terminal platform's screen: taking the terminal and giving it back
// whole, the picture fed to ncurses cell by cell, resizes and stops, the size
// notice.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1  // cchar_t, setcchar, mvadd_wch
#endif
#include <curses.h>
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>

#include "host/keys.h"
#include "host/terminal/narrow_glyphs.h"
#include "host/terminal/terminal_clock.h"
#include "host/terminal/terminal_platform.h"
#include "host/terminal/terminal_sequences.h"
#include "host/terminal/terminal_signals.h"

namespace {

constexpr int NoticeWaitMs = 250;
constexpr uint16_t NoticeAttr = 0x4F;  // bright white on red

bool terminalSize(int& cols, int& rows) { return reportedTerminalSize(STDOUT_FILENO, cols, rows); }

// Sets (or with null, removes) an environment variable; the old value in `saved`.
void swapEnv(const char* name, const char* value, std::string& saved, bool& had) {
    const char* old = getenv(name);
    had = old != nullptr;
    saved = had ? old : "";
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
}

std::string terminfoString(const char* name) {
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    return value;
}

// A character the terminal can show in one cell.
wchar_t displayChar(char16_t ch, bool blank) {
    if (blank || ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) return L' ';
    if (ch >= 0xD800 && ch <= 0xDFFF) return L'?';
    wchar_t wc = static_cast<wchar_t>(ch);
    return wcwidth(wc) == 1 ? wc : L'?';
}

}  // namespace

void TerminalPlatform::setTitle(const char16_t* title) {
    std::u16string text;
    for (const char16_t* p = title; *p != 0; ++p) text += *p < 0x20 ? u' ' : *p;
    if (!titlePushed_) writeTerminal(TitlePush);
    titlePushed_ = true;
    writeTerminal("\x1b]2;" + toUtf8(text) + "\x07");
    armEmergencyRestore();
}

void TerminalPlatform::askForSize(int cols, int rows) {
    int nowCols = 0, nowRows = 0;
    if (!terminalSize(nowCols, nowRows) || (nowCols >= cols && nowRows >= rows)) return;
    // xterm and some others resize on request; the rest ignore it.
    if (!sizeRequested_) {
        originalCols_ = nowCols;
        originalRows_ = nowRows;
    }
    sizeRequested_ = true;
    writeTerminal("\x1b[8;" + std::to_string(rows) + ";" + std::to_string(cols) + "t");
}

void TerminalPlatform::present(const CellBuffer& cells) {
    if (screen_ == nullptr) return;
    std::copy(cells, cells + PictureCells, picture_);
    handleSignalsNoted();
    drawPicture(!shownValid_);
    if (!pictureFits()) drawSizeNotice(false);
    doupdate();
}

void TerminalPlatform::takeOverScreen() {
    haveOriginalMode_ = tcgetattr(STDIN_FILENO, &originalMode_) == 0;
    // The user's locale says what the terminal shows: the picture in UTF-8, or
    // where it is not UTF-8 in ASCII and the line-drawing set.
    setlocale(LC_CTYPE, "");
    narrow_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0;
    // ncurses manages no more than the game draws: LINES and COLUMNS win over
    // the terminal's own figures while it starts.
    int cols = 0, rows = 0;
    std::string savedLines, savedColumns;
    bool hadLines = false, hadColumns = false;
    const bool sized = managedTerminalSize(outFd(), cols, rows);
    if (sized) {
        swapEnv("LINES", std::to_string(rows).c_str(), savedLines, hadLines);
        swapEnv("COLUMNS", std::to_string(cols).c_str(), savedColumns, hadColumns);
    }
    screen_ = newterm(nullptr, out_.file != nullptr ? out_.file : stdout, stdin);
    if (sized) {
        std::string ignored;
        bool ignoredHad = false;
        swapEnv("LINES", hadLines ? savedLines.c_str() : nullptr, ignored, ignoredHad);
        swapEnv("COLUMNS", hadColumns ? savedColumns.c_str() : nullptr, ignored, ignoredHad);
    }
    if (screen_ == nullptr) throw std::runtime_error("cannot set up the terminal");
    sizePoll_.needed = !isControllingTerminal(outFd());
    typeahead(-1);  // a key press must never cut an update short
    leaveok(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    intrflush(stdscr, FALSE);
    applyInputMode();
    setUpColours();
    getmaxyx(stdscr, rows_, cols_);
    erase();
    wnoutrefresh(stdscr);
    doupdate();
    writeTerminal(FocusOn);
    focusReporting_ = true;
    armEmergencyRestore();
    detectKeyProtocol();
    armEmergencyRestore();
}

void TerminalPlatform::applyInputMode() {
    if (screen_ == nullptr) return;
    if (rawWanted_) {
        raw();  // no signals from Ctrl+C, Ctrl+Z, Ctrl+\; no flow control
        noecho();
        nonl();
        applyKeySourceMode();
    } else {
        reset_shell_mode();
    }
}

void TerminalPlatform::setUpColours() {
    depth_ = ColourDepth::None;
    if (!has_colors()) return;
    start_color();
    // Pair 0 is the terminal's own colours: the reset that ends every update is
    // then one sequence, not a reset followed by white on black.
    use_default_colors();
    depth_ = colourDepthFor(true, COLORS, COLOR_PAIRS);
    for (int pair = 1; pair <= colourPairCount(depth_); ++pair) {
        int foreground = 0, background = 0;
        pairColours(depth_, pair, foreground, background);
        init_pair(static_cast<short>(pair), static_cast<short>(foreground), static_cast<short>(background));
    }
}

void TerminalPlatform::writeTerminal(const std::string& bytes) {
    if (out_.file != nullptr) std::fflush(out_.file);  // after what ncurses has buffered
    writeTerminalBytes(outFd(), bytes.data(), bytes.size());
}

// What a fatal signal writes: the same undoing as restoreTerminal, in its order.
void TerminalPlatform::armEmergencyRestore() {
    std::string bytes;
    if (screen_ != nullptr) {
        if (win32On_) bytes += Win32Off;
        if (kittyPushed_) bytes += KittyPop;
        if (focusReporting_) bytes += FocusOff;
        bytes += terminfoString("sgr0") + terminfoString("cnorm") + terminfoString("rmcup");
    }
    const size_t screenPart = bytes.size();  // what a stop gives back
    if (titlePushed_) bytes += TitlePop;
    setEmergencyRestore(outFd(), bytes.data(), bytes.size(), haveOriginalMode_ ? &originalMode_ : nullptr,
                        screenPart);
}

void TerminalPlatform::restoreTerminal() {
    giveKeySourceBack();
    if (screen_ != nullptr) {
        if (kittyPushed_) writeTerminal(KittyPop);  // the alternate screen's own flag stack
        if (focusReporting_) writeTerminal(FocusOff);
        kittyPushed_ = focusReporting_ = false;
        curs_set(1);
        endwin();  // main screen, cursor, attributes, the modes ncurses found
        delscreen(screen_);
        screen_ = nullptr;
    }
    if (titlePushed_) writeTerminal(TitlePop);
    titlePushed_ = false;
    // The size the game asked for goes back, unless the user has changed it since.
    int cols = 0, rows = 0;
    if (sizeRequested_ && givenCols_ > 0 && terminalSize(cols, rows) && cols == givenCols_ && rows == givenRows_ &&
        (cols != originalCols_ || rows != originalRows_))
        writeTerminal("\x1b[8;" + std::to_string(originalRows_) + ";" + std::to_string(originalCols_) + "t");
    sizeRequested_ = false;
    // Line mode and echo as found; keys still on their way are not typed into the shell.
    if (haveOriginalMode_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &originalMode_);
    haveOriginalMode_ = false;
    clearEmergencyRestore();
}

void TerminalPlatform::handleSignalsNoted() {
    if (screen_ == nullptr) return;
    if (takeContinued()) {  // back from a stop: the shell may have changed the modes
        takeBackAfterStop();
        reset_prog_mode();
        applyInputMode();
        clearok(curscr, TRUE);
        shownValid_ = false;
    }
    if (takeResized()) applyResize(false);
    else if (sizePollDue(sizePoll_, monotonicNs())) applyResize(true);
}

// A stop gave the terminal back: the alternate screen, the hidden cursor, focus
// reporting and the key flags again, once the game has the terminal.
void TerminalPlatform::takeBackAfterStop() {
    if (!takeGivenBack()) return;
    waitUntilForeground(outFd());
    std::string bytes = terminfoString("smcup") + terminfoString("civis");
    if (focusReporting_) bytes += FocusOn;
    if (kittyPushed_) bytes += KittyPush;
    if (win32On_) bytes += Win32On;
    writeTerminal(bytes);
}

// Between frames (stepping): what a signal noted is drawn at once.
void TerminalPlatform::redrawIfNoted() {
    if (screen_ == nullptr) return;
    handleSignalsNoted();
    if (shownValid_) return;
    drawPicture(true);
    if (!pictureFits()) drawSizeNotice(false);
    doupdate();
}

void TerminalPlatform::applyResize(bool onlyIfChanged) {
    int cols = 0, rows = 0;
    if (!managedTerminalSize(outFd(), cols, rows)) return;
    if (onlyIfChanged && cols == cols_ && rows == rows_) return;
    if (sizeRequested_ && givenCols_ == 0) terminalSize(givenCols_, givenRows_);
    resizeterm(rows, cols);
    getmaxyx(stdscr, rows_, cols_);
    erase();
    clearok(curscr, TRUE);
    shownValid_ = false;
}

bool TerminalPlatform::pictureFits() const { return cols_ >= ScreenCols && rows_ >= ScreenRows; }
int TerminalPlatform::originX() const { return std::max(0, (cols_ - ScreenCols) / 2); }
int TerminalPlatform::originY() const { return std::max(0, (rows_ - ScreenRows) / 2); }

void TerminalPlatform::putCell(int y, int x, const Cell& cell) {
    if (y < 0 || x < 0 || y >= rows_ || x >= cols_) return;
    CellStyle style = cellStyle(cell.attr, depth_);
    wchar_t text[2] = {displayChar(cell.ch, style.blank), 0};
    attr_t attrs = style.bold ? A_BOLD : A_NORMAL;
    if (narrow_) {  // the line-drawing set is the letter with A_ALTCHARSET
        const NarrowGlyph glyph = narrowGlyph(style.blank ? u' ' : cell.ch);
        text[0] = static_cast<wchar_t>(glyph.acs != 0 ? glyph.acs : glyph.ascii);
        if (glyph.acs != 0) attrs |= A_ALTCHARSET;
    }
    cchar_t cc;
    setcchar(&cc, text, attrs, style.pair, nullptr);
    mvadd_wch(y, x, &cc);  // ERR in the bottom-right corner is expected
}

// Feeds ncurses the cells that changed since the last present.
void TerminalPlatform::drawPicture(bool all) {
    changedCells(shown_, picture_, PictureCells, all, changed_);
    const int x0 = originX(), y0 = originY();
    for (int i : changed_) putCell(y0 + i / ScreenCols, x0 + i % ScreenCols, picture_[i]);
    shownValid_ = true;
    wnoutrefresh(stdscr);
}

void TerminalPlatform::drawSizeNotice(bool starting) {
    const std::string found = std::to_string(cols_) + " x " + std::to_string(rows_);
    std::vector<std::string> lines;
    if (starting) {
        erase();
        lines = {"KOVA needs a terminal of at least 80 x 50 characters;", "this one is " + found + ".",
                 "Make the window larger (or the font smaller) to start.", "Escape leaves.", "",
                 std::string("Keys: ") + keySourceLine(source_)};
    } else {
        lines = {" Terminal " + found + ": KOVA needs 80 x 50. Make the window larger. "};
    }
    const int top = starting ? std::max(0, (rows_ - static_cast<int>(lines.size())) / 2) : 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int left = starting ? std::max(0, (cols_ - static_cast<int>(lines[i].size())) / 2) : 0;
        for (size_t j = 0; j < lines[i].size(); ++j)
            putCell(top + static_cast<int>(i), left + static_cast<int>(j),
                    Cell{static_cast<char16_t>(lines[i][j]), NoticeAttr});
    }
    wnoutrefresh(stdscr);
}

// The game starts only once its picture fits; Escape leaves instead.
void TerminalPlatform::waitUntilPictureFits() {
    bool waited = false;
    while (!pictureFits() && !quitRequested()) {
        waited = true;
        drawSizeNotice(true);
        doupdate();
        waitForInput(NoticeWaitMs);
        pump();
        bool leave = queuedPress(Vk::Escape);
        dropKeys();
        handleSignalsNoted();
        if (leave) {
            leftAtNotice_ = true;
            break;
        }
    }
    if (waited) {
        erase();
        shownValid_ = false;
    }
}
