#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1  // cchar_t, setcchar, mvadd_wch
#endif
#include "host/terminal/terminal_screen.h"

#include <curses.h>
#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>

#include "host/terminal/narrow_glyphs.h"

namespace {

constexpr uint16_t NoticeAttr = 0x4F;  // bright white on red
constexpr uint16_t BoxAttr = 0x70;     // black on light grey
constexpr wchar_t FullBlock = L'\u2588';
constexpr char AcsBlock = '0';  // the line-drawing set's solid block

// Sets (or with null, removes) an environment variable; the old value in `saved`.
void swapEnv(const char* name, const char* value, std::string& saved, bool& had) {
    const char* old = getenv(name);
    had = old != nullptr;
    saved = had ? old : "";
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
}

// A character the terminal can show in one cell.
wchar_t displayChar(char16_t ch, bool blank) {
    if (blank || ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) return L' ';
    if (ch >= 0xD800 && ch <= 0xDFFF) return L'?';
    wchar_t wc = static_cast<wchar_t>(ch);
    return wcwidth(wc) == 1 ? wc : L'?';
}

void useRawMode() {
    raw();  // no signals from Ctrl+C, Ctrl+Z, Ctrl+\; no flow control
    noecho();
    nonl();
}

// The console's own RGB values, where the terminal says it has 24-bit colour:
// exact in colours 16-31 where it lets them be set (ncurses puts the
// palette back when it ends), else the nearest of the 256-colour cube.
void useConsoleColours(TerminalScreen& screen, int* colours) {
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
    screen.paletteChanged = settable;
}

void setUpColours(TerminalScreen& screen) {
    screen.depth = ColourDepth::None;
    if (!has_colors()) return;
    start_color();
    // Pair 0 is the terminal's own colours: the reset that ends every update is
    // then one sequence, not a reset followed by white on black.
    use_default_colors();
    screen.depth = colourDepthFor(true, COLORS, COLOR_PAIRS);
    int colours[16];  // the terminal colour each of the sixteen is drawn with
    for (int i = 0; i < 16; ++i) colours[i] = i;
    if (screen.options.consoleColours && screen.depth == ColourDepth::Sixteen) useConsoleColours(screen, colours);
    for (int pair = 1; pair <= colourPairCount(screen.depth); ++pair) {
        int foreground = 0, background = 0;
        pairColours(screen.depth, pair, foreground, background);
        init_pair(static_cast<short>(pair), static_cast<short>(colours[foreground]),
                  static_cast<short>(colours[background]));
    }
}

void takeSize(TerminalScreen& screen) {
    getmaxyx(stdscr, screen.rows, screen.cols);
    screen.layout = layoutFor(screen.cols, screen.rows, screen.options.display, screen.options.panel);
}

void putCell(const TerminalScreen& screen, int y, int x, const Cell& cell) {
    if (y < 0 || x < 0 || y >= screen.rows || x >= screen.cols) return;
    CellStyle style = cellStyleFor(cell, screen.depth);
    wchar_t text[2] = {style.solid ? FullBlock : displayChar(cell.ch, style.blank), 0};
    attr_t attrs = style.bold ? A_BOLD : A_NORMAL;
    if (screen.narrow) {  // the line-drawing set is the letter with A_ALTCHARSET
        const NarrowGlyph glyph = style.solid ? NarrowGlyph{0, AcsBlock} : narrowGlyph(style.blank ? u' ' : cell.ch);
        text[0] = static_cast<wchar_t>(glyph.acs != 0 ? glyph.acs : glyph.ascii);
        if (glyph.acs != 0) attrs |= A_ALTCHARSET;
    }
    cchar_t cc;
    setcchar(&cc, text, attrs, style.pair, nullptr);
    mvadd_wch(y, x, &cc);  // ERR in the bottom-right corner is expected
}

// The panel's lines as cells, the changed ones fed like the picture's.
void drawPanel(TerminalScreen& screen, bool all, const char* keysName) {
    const DisplayLayout& layout = screen.layout;
    if (!layout.panel || !screen.haveSummary) return;
    PanelText& text = screen.panelText;
    formatPanel(screen.summary, PanelFacts{keysName, screen.panelLine}, text);
    const int width = std::min(layout.panelWidth, PanelCols);
    for (int row = 0; row < PanelRows; ++row) {
        const bool used = row < text.count;
        const char* line = used ? text.lines[row] : "";
        bool ended = false;
        for (int col = 0; col < PanelCols; ++col) {
            ended = ended || line[col] == 0;
            const char16_t ch = ended || col >= width ? u' ' : static_cast<char16_t>(line[col]);
            screen.panel[row * PanelCols + col] = Cell{ch, used ? text.attrs[row] : PanelTextAttr};
        }
    }
    changedCells(screen.panelShown, screen.panel, PanelRows * PanelCols, all, screen.changed);
    for (int i : screen.changed) {
        if (i % PanelCols >= width) continue;
        putCell(screen, layout.originY + i / PanelCols, layout.panelX + i % PanelCols, screen.panel[i]);
    }
}

// Feeds ncurses the cells that changed since the last present: the full
// picture or the compact one, then the panel.
void drawPicture(TerminalScreen& screen, bool all, const char* keysName) {
    const int x0 = screen.layout.originX, y0 = screen.layout.originY;
    if (screen.layout.mode == DisplayMode::Full) {
        changedCells(screen.shown, screen.picture, TerminalScreen::PictureCells, all, screen.changed);
        for (int i : screen.changed) putCell(screen, y0 + i / ScreenCols, x0 + i % ScreenCols, screen.picture[i]);
    } else if (screen.layout.mode == DisplayMode::Compact) {
        compactPicture(screen.picture, screen.compact);
        changedCells(screen.compactShown, screen.compact, CompactCells, all, screen.changed);
        for (int i : screen.changed) putCell(screen, y0 + i / ScreenCols, x0 + i % ScreenCols, screen.compact[i]);
    }
    drawPanel(screen, all, keysName);
    screen.shownValid = true;
    wnoutrefresh(stdscr);
}

void drawSizeNotice(TerminalScreen& screen, bool starting, const KeysLabel& keys) {
    const std::string found = std::to_string(screen.cols) + " x " + std::to_string(screen.rows);
    const std::string needs = displayNeeds(screen.options.display);
    erase();
    const std::vector<std::string> lines = {
        "KOVA needs a terminal of at least", needs + " characters;", "this one is " + found + ".",
        starting ? "Make the window larger (or the font smaller) to start."
                 : "The game waits until the window is larger again.",
        "Escape leaves.", "", std::string("Keys: ") + keys.name + " (" + keys.meaning + ")"};
    const int top = std::max(0, (screen.rows - static_cast<int>(lines.size())) / 2);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int left = std::max(0, (screen.cols - static_cast<int>(lines[i].size())) / 2);
        for (size_t j = 0; j < lines[i].size(); ++j)
            putCell(screen, top + static_cast<int>(i), left + static_cast<int>(j),
                    Cell{static_cast<char16_t>(lines[i][j]), NoticeAttr});
    }
    wnoutrefresh(stdscr);
}

void drawReportBox(const TerminalScreen& screen, const std::u16string& caption,
                   const std::vector<std::u16string>& lines, bool playAgainOffered) {
    const std::u16string button = playAgainOffered ? u"[ OK ]  R: play again" : u"[ OK ]";
    size_t inner = std::max(caption.size(), button.size()) + 4;
    for (const std::u16string& line : lines) inner = std::max(inner, line.size() + 4);
    const int width = static_cast<int>(inner) + 2;
    const int height = static_cast<int>(lines.size()) + 5;
    const int top = std::max(0, (screen.rows - height) / 2);
    const int left = std::max(0, (screen.cols - width) / 2);
    auto put = [&](int row, int column, char16_t ch) {
        putCell(screen, top + row, left + column, Cell{ch, BoxAttr});
    };
    auto text = [&](int row, int column, const std::u16string& s) {
        for (size_t i = 0; i < s.size(); ++i) put(row, column + static_cast<int>(i), s[i]);
    };
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const bool edgeRow = row == 0 || row == height - 1;
            const bool edgeColumn = column == 0 || column == width - 1;
            char16_t ch = u' ';
            if (edgeRow && edgeColumn) ch = row == 0 ? (column == 0 ? u'┌' : u'┐') : (column == 0 ? u'└' : u'┘');
            else if (edgeRow) ch = u'─';
            else if (edgeColumn) ch = u'│';
            put(row, column, ch);
        }
    }
    text(0, 2, u" " + caption + u" ");
    for (size_t i = 0; i < lines.size(); ++i) text(2 + static_cast<int>(i), 3, lines[i]);
    text(height - 2, (width - static_cast<int>(button.size())) / 2, button);
    wnoutrefresh(stdscr);
}

}  // namespace

void openScreen(TerminalScreen& screen, const TerminalOutput& out) {
    // The user's locale says what the terminal shows: the picture in UTF-8, or
    // where it is not UTF-8 in ASCII and the line-drawing set.
    setlocale(LC_CTYPE, "");
    screen.narrow = std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0;
    // ncurses manages no more than the game draws: LINES and COLUMNS win over
    // the terminal's own figures while it starts.
    int cols = 0, rows = 0;
    std::string savedLines, savedColumns;
    bool hadLines = false, hadColumns = false;
    const bool sized = managedTerminalSize(terminalFd(out), cols, rows);
    if (sized) {
        swapEnv("LINES", std::to_string(rows).c_str(), savedLines, hadLines);
        swapEnv("COLUMNS", std::to_string(cols).c_str(), savedColumns, hadColumns);
    }
    screen.curses = newterm(nullptr, out.file != nullptr ? out.file : stdout, stdin);
    if (sized) {
        std::string ignored;
        bool ignoredHad = false;
        swapEnv("LINES", hadLines ? savedLines.c_str() : nullptr, ignored, ignoredHad);
        swapEnv("COLUMNS", hadColumns ? savedColumns.c_str() : nullptr, ignored, ignoredHad);
    }
    if (screen.curses == nullptr) throw std::runtime_error("cannot set up the terminal");
    screen.sizePoll.needed = !isControllingTerminal(terminalFd(out));
    typeahead(-1);  // a key press must never cut an update short
    leaveok(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    intrflush(stdscr, FALSE);
    useRawMode();
    setUpColours(screen);
    takeSize(screen);
    erase();
    wnoutrefresh(stdscr);
    doupdate();
}

void closeScreen(TerminalScreen& screen) {
    if (screen.curses == nullptr) return;
    curs_set(1);
    endwin();  // main screen, cursor, attributes, the modes ncurses found
    delscreen(screen.curses);
    screen.curses = nullptr;
}

void hideCursor(TerminalScreen&) { curs_set(0); }

void resumeScreen(TerminalScreen& screen) {
    reset_prog_mode();
    useRawMode();
    clearok(curscr, TRUE);
    screen.shownValid = false;
}

bool resizeScreen(TerminalScreen& screen, const TerminalOutput& out, bool onlyIfChanged) {
    int cols = 0, rows = 0;
    if (!managedTerminalSize(terminalFd(out), cols, rows)) return false;
    if (onlyIfChanged && cols == screen.cols && rows == screen.rows) return false;
    resizeterm(rows, cols);
    takeSize(screen);
    erase();
    clearok(curscr, TRUE);
    screen.shownValid = false;
    return true;
}

bool pictureFits(const TerminalScreen& screen) { return screen.layout.mode != DisplayMode::None; }

void clearScreen(TerminalScreen& screen) {
    erase();
    screen.shownValid = false;
}

void forgetShownScreen(TerminalScreen& screen) {
    erase();
    clearok(curscr, TRUE);
    screen.shownValid = false;
}

void keepPicture(TerminalScreen& screen, const CellBuffer& cells, const GameSummary& summary) {
    std::copy(cells, cells + TerminalScreen::PictureCells, screen.picture);
    screen.summary = summary;
    screen.haveSummary = true;
    // The viewer's status at the panel's foot, cut to fit.
    const size_t length = strnlen(summary.status, sizeof screen.panelLine - 1);
    std::memcpy(screen.panelLine, summary.status, length);
    screen.panelLine[length] = 0;
}

void updateScreen(TerminalScreen& screen, const KeysLabel& keys) {
    drawPicture(screen, !screen.shownValid, keys.name);
    if (!pictureFits(screen)) drawSizeNotice(screen, false, keys);
    doupdate();
}

void showSizeNotice(TerminalScreen& screen, bool starting, const KeysLabel& keys) {
    drawSizeNotice(screen, starting, keys);
    doupdate();
}

void showReportBox(TerminalScreen& screen, const KeysLabel& keys, const std::u16string& caption,
                   const std::vector<std::u16string>& lines, bool playAgainOffered) {
    if (!screen.shownValid) drawPicture(screen, true, keys.name);
    drawReportBox(screen, caption, lines, playAgainOffered);
    doupdate();
}
