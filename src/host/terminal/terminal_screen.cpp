// The terminal platform's screen: taking the terminal and giving it back
// whole, the picture (full or compact) and the side panel fed to ncurses cell
// by cell, resizes and stops, the size notice and the wait while it shows.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1  // cchar_t, setcchar, mvadd_wch
#endif
#include <curses.h>
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>

#include "core/step/game.h"
#include "host/keys.h"
#include "host/terminal/narrow_glyphs.h"
#include "host/terminal/terminal_clock.h"
#include "host/terminal/terminal_platform.h"
#include "host/terminal/terminal_sequences.h"
#include "host/terminal/terminal_signals.h"

namespace {

constexpr int NoticeWaitMs = 250;
constexpr uint16_t NoticeAttr = 0x4F;  // bright white on red
constexpr wchar_t FullBlock = L'\u2588';
constexpr char AcsBlock = '0';  // the line-drawing set's solid block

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

void TerminalPlatform::present(const CellBuffer& cells, const GameSummary& summary) {
    if (screen_ == nullptr) return;
    std::copy(cells, cells + PictureCells, picture_);
    summary_ = summary;
    haveSummary_ = true;
    setPanelLine(summary.status);  // the viewer's status, where there is room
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
    layout_ = layoutFor(cols_, rows_, displayOptions_.display, displayOptions_.panel);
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
    int colours[16];  // the terminal colour each of the sixteen is drawn with
    for (int i = 0; i < 16; ++i) colours[i] = i;
    if (displayOptions_.consoleColours && depth_ == ColourDepth::Sixteen) useConsoleColours(colours);
    for (int pair = 1; pair <= colourPairCount(depth_); ++pair) {
        int foreground = 0, background = 0;
        pairColours(depth_, pair, foreground, background);
        init_pair(static_cast<short>(pair), static_cast<short>(colours[foreground]),
                  static_cast<short>(colours[background]));
    }
}

// The console's own RGB values, where the terminal says it has 24-bit colour:
// exact in colours 16-31 where it lets them be set (ncurses puts the
// palette back when it ends), else the nearest of the 256-colour cube.
void TerminalPlatform::useConsoleColours(int* colours) {
    const char* colourTerm = getenv("COLORTERM");
    const std::string kind = colourTerm != nullptr ? colourTerm : "";
    if (kind != "truecolor" && kind != "24bit") return;
    const bool settable = can_change_color() && COLORS >= 32;
    if (!settable && COLORS < 256) return;
    for (int i = 0; i < 16; ++i) {
        const uint32_t rgb = consoleRgb(terminalColour(i));
        if (!settable) {
            colours[i] = nearestFixedColour(rgb);
            continue;
        }
        auto part = [rgb](int shift) { return static_cast<short>(((rgb >> shift) & 255) * 1000 / 255); };
        init_color(static_cast<short>(16 + i), part(16), part(8), part(0));
        colours[i] = 16 + i;
    }
    paletteChanged_ = settable;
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
        if (paletteChanged_) bytes += terminfoString("oc");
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
    layout_ = layoutFor(cols_, rows_, displayOptions_.display, displayOptions_.panel);
    erase();
    clearok(curscr, TRUE);
    shownValid_ = false;
}

bool TerminalPlatform::pictureFits() const { return layout_.mode != DisplayMode::None; }
int TerminalPlatform::originX() const { return layout_.originX; }
int TerminalPlatform::originY() const { return layout_.originY; }

void TerminalPlatform::putCell(int y, int x, const Cell& cell) {
    if (y < 0 || x < 0 || y >= rows_ || x >= cols_) return;
    CellStyle style = cellStyleFor(cell, depth_);
    wchar_t text[2] = {style.solid ? FullBlock : displayChar(cell.ch, style.blank), 0};
    attr_t attrs = style.bold ? A_BOLD : A_NORMAL;
    if (narrow_) {  // the line-drawing set is the letter with A_ALTCHARSET
        const NarrowGlyph glyph = style.solid ? NarrowGlyph{0, AcsBlock} : narrowGlyph(style.blank ? u' ' : cell.ch);
        text[0] = static_cast<wchar_t>(glyph.acs != 0 ? glyph.acs : glyph.ascii);
        if (glyph.acs != 0) attrs |= A_ALTCHARSET;
    }
    cchar_t cc;
    setcchar(&cc, text, attrs, style.pair, nullptr);
    mvadd_wch(y, x, &cc);  // ERR in the bottom-right corner is expected
}

// Feeds ncurses the cells that changed since the last present: the full
// picture or the compact one, then the panel.
void TerminalPlatform::drawPicture(bool all) {
    const int x0 = originX(), y0 = originY();
    if (layout_.mode == DisplayMode::Full) {
        changedCells(shown_, picture_, PictureCells, all, changed_);
        for (int i : changed_) putCell(y0 + i / ScreenCols, x0 + i % ScreenCols, picture_[i]);
    } else if (layout_.mode == DisplayMode::Compact) {
        compactPicture(picture_, compact_);
        changedCells(compactShown_, compact_, CompactCells, all, changed_);
        for (int i : changed_) putCell(y0 + i / ScreenCols, x0 + i % ScreenCols, compact_[i]);
    }
    drawPanel(all);
    shownValid_ = true;
    wnoutrefresh(stdscr);
}

// The panel's lines as cells, the changed ones fed like the picture's.
void TerminalPlatform::drawPanel(bool all) {
    if (!layout_.panel || !haveSummary_) return;
    formatPanel(summary_, PanelFacts{inputSourceName(), panelLine_}, panelText_);
    const int width = std::min(layout_.panelWidth, PanelCols);
    for (int row = 0; row < PanelRows; ++row) {
        const bool used = row < panelText_.count;
        const char* line = used ? panelText_.lines[row] : "";
        bool ended = false;
        for (int col = 0; col < PanelCols; ++col) {
            ended = ended || line[col] == 0;
            const char16_t ch = ended || col >= width ? u' ' : static_cast<char16_t>(line[col]);
            panel_[row * PanelCols + col] = Cell{ch, used ? panelText_.attrs[row] : PanelTextAttr};
        }
    }
    changedCells(panelShown_, panel_, PanelRows * PanelCols, all, changed_);
    const int y0 = originY();
    for (int i : changed_) {
        if (i % PanelCols >= width) continue;
        putCell(y0 + i / PanelCols, layout_.panelX + i % PanelCols, panel_[i]);
    }
}

void TerminalPlatform::setPanelLine(const char* text) {
    size_t n = 0;  // copied, cut to fit
    for (; text != nullptr && text[n] != 0 && n + 1 < sizeof panelLine_; ++n) panelLine_[n] = text[n];
    panelLine_[n] = 0;
}

// What each mode needs, centred; at the start it waits to begin, during play
// the game waits (no frame runs) until the picture fits again.
void TerminalPlatform::drawSizeNotice(bool starting) {
    const std::string found = std::to_string(cols_) + " x " + std::to_string(rows_);
    const std::string needs = displayNeeds(displayOptions_.display);
    erase();
    const std::vector<std::string> lines = {
        "KOVA needs a terminal of at least", needs + " characters;", "this one is " + found + ".",
        starting ? "Make the window larger (or the font smaller) to start."
                 : "The game waits until the window is larger again.",
        "Escape leaves.", "", std::string("Keys: ") + keySourceLine(source_)};
    const int top = std::max(0, (rows_ - static_cast<int>(lines.size())) / 2);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int left = std::max(0, (cols_ - static_cast<int>(lines[i].size())) / 2);
        for (size_t j = 0; j < lines[i].size(); ++j)
            putCell(top + static_cast<int>(i), left + static_cast<int>(j),
                    Cell{static_cast<char16_t>(lines[i][j]), NoticeAttr});
    }
    wnoutrefresh(stdscr);
}

// No play out of sight: while the picture fits in no mode, no frame runs and
// nothing is recorded; the notice is redrawn on every resize. Returns true
// when Escape was pressed meanwhile (the frame after passes it on).
bool TerminalPlatform::holdWhileTooSmall() {
    if (screen_ == nullptr) return false;
    handleSignalsNoted();
    bool escape = false;
    bool waited = false;
    while (!pictureFits() && !quitRequested() && !escape) {
        waited = true;
        drawSizeNotice(false);
        doupdate();
        waitForInput(NoticeWaitMs);
        pump();
        escape = queuedPress(Vk::Escape);
        dropKeys();
        handleSignalsNoted();
    }
    if (waited) {
        erase();
        shownValid_ = false;
    }
    return escape;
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
