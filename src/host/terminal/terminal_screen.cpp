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
constexpr uint16_t HiddenAttr = 0x00;  // what covers the wells while paused
constexpr uint16_t StatusAttr = 0x70;  // the viewer's status on the bottom line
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

// A palette's RGB values: exact in colours 16-31 where the terminal says it
// has 24-bit colour and lets them be set (ncurses puts the palette back when
// it ends), else the nearest of its 256 colours, else of its sixteen; the
// last two are said once.
void usePalette(TerminalScreen& screen, int* colours) {
    const char* colourTerm = getenv("COLORTERM");
    const std::string kind = colourTerm != nullptr ? colourTerm : "";
    const bool trueColour = kind == "truecolor" || kind == "24bit";
    const bool settable = trueColour && can_change_color() && COLORS >= 32;
    if (!settable)
        screen.colourNote = std::string("Colours: no 24-bit colour here; the nearest of the terminal's ") +
                            (COLORS >= 256 ? "256" : "16") + " were used.";
    for (int i = 0; i < 16; ++i) {
        const uint32_t rgb = paletteRgb(screen.options.palette, terminalColour(i));
        if (!settable) {
            colours[i] = COLORS >= 256 ? nearestFixedColour(rgb) : terminalColour(nearestConsoleColour(rgb));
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
    if (screen.options.palette != Palette::Terminal) {
        if (screen.depth == ColourDepth::Sixteen) usePalette(screen, colours);
        else screen.colourNote = "Colours: this terminal has 8 colours or none; its own were used.";
    }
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
    const char16_t ch = style.glyph != 0 ? style.glyph : cell.ch;
    wchar_t text[2] = {style.solid ? FullBlock : displayChar(ch, style.blank), 0};
    attr_t attrs = style.bold ? A_BOLD : A_NORMAL;
    if (screen.narrow) {  // the line-drawing set is the letter with A_ALTCHARSET
        const NarrowGlyph glyph = style.solid ? NarrowGlyph{0, AcsBlock} : narrowGlyph(style.blank ? u' ' : ch);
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
    const int width = std::min(layout.panelWidth, PanelCols);
    // The viewer's status has lines of its own in the panel.
    const PanelFacts facts{keysName, screen.summary.watching ? nullptr : screen.panelLine, !screen.summary.watching};
    formatPanel(screen.summary, facts, width, layout.height, text);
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

// A paused game hides the wells: the picture is one colour with a word in the middle.
void hidePicture(Cell* picture) {
    std::fill(picture, picture + TerminalScreen::PictureCells, Cell{u' ', HiddenAttr});
    constexpr char Words[] = "Paused: P resumes";
    constexpr int Length = sizeof Words - 1;
    Cell* row = picture + (ScreenRows / 2) * ScreenCols + (ScreenCols - Length) / 2;
    for (int i = 0; i < Length; ++i) row[i] = Cell{static_cast<char16_t>(Words[i]), PanelNoteAttr};
}

// With no panel, a watched replay's status on the bottom line (over the
// picture's last row, which holds only background).
void drawStatusLine(const TerminalScreen& screen) {
    if (screen.layout.panel || !screen.summary.watching || !screen.haveSummary) return;
    const char* status = screen.summary.status;
    for (int col = 0; col < ScreenCols; ++col) {
        const bool ended = std::strlen(status) <= static_cast<size_t>(col);
        putCell(screen, screen.layout.statusRow, screen.layout.originX + col,
                Cell{ended ? u' ' : static_cast<char16_t>(status[col]), StatusAttr});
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
        if (screen.layout.panelInPicture)  // the empty second well's room is the panel's
            for (int row = 0; row < CompactRows; ++row)
                for (int col = CompactPanelRoom; col < ScreenCols; ++col)
                    screen.compact[row * ScreenCols + col] = Cell{u' ', HiddenAttr};
        changedCells(screen.compactShown, screen.compact, CompactCells, all, screen.changed);
        for (int i : screen.changed) putCell(screen, y0 + i / ScreenCols, x0 + i % ScreenCols, screen.compact[i]);
    }
    drawPanel(screen, all, keysName);
    drawStatusLine(screen);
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
        "Escape leaves.", "", std::string("Keys: ") + keys.name + " (" + keys.meaning + ")",
        "100 columns add the side panel (level, score, time, grade)."};
    const int top = std::max(0, (screen.rows - static_cast<int>(lines.size())) / 2);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int left = std::max(0, (screen.cols - static_cast<int>(lines[i].size())) / 2);
        for (size_t j = 0; j < lines[i].size(); ++j)
            putCell(screen, top + static_cast<int>(i), left + static_cast<int>(j),
                    Cell{static_cast<char16_t>(lines[i][j]), NoticeAttr});
    }
    wnoutrefresh(stdscr);
}

void drawBox(const TerminalScreen& screen, const std::u16string& caption, const std::vector<std::u16string>& lines,
             const std::u16string& button) {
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
    if (summary.paused) hidePicture(screen.picture);
    screen.summary = summary;
    screen.haveSummary = true;
    // The viewer's status at the panel's foot, cut to fit.
    const size_t length = strnlen(summary.status, sizeof screen.panelLine - 1);
    std::memcpy(screen.panelLine, summary.status, length);
    screen.panelLine[length] = 0;
}

void updateScreen(TerminalScreen& screen, const KeysLabel& keys) {
    // The help box comes and goes over the picture: the picture is drawn whole after it.
    const bool helpShown = screen.haveSummary && screen.summary.help;
    drawPicture(screen, !screen.shownValid || screen.helpWasShown, keys.name);
    screen.helpWasShown = helpShown;
    if (helpShown && pictureFits(screen)) drawBox(screen, u"Keys", screen.help, u"Any key closes this.");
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
    drawBox(screen, caption, lines, playAgainOffered ? u"[ OK ]  R: play again" : u"[ OK ]");
    doupdate();
}
