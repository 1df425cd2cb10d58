#include "host/terminal/terminal_platform.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1  // cchar_t, setcchar, mvadd_wch
#endif
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#endif

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>

#include "game/player.h"
#include "host/keys.h"
#include "host/terminal/narrow_glyphs.h"
#include "host/terminal/terminal_signals.h"

namespace {

// The terminal's own sequences (xterm and kitty), not in terminfo.
constexpr const char* TitlePush = "\x1b[22;0t";
constexpr const char* TitlePop = "\x1b[23;0t";
constexpr const char* FocusOn = "\x1b[?1004h";
constexpr const char* FocusOff = "\x1b[?1004l";
// Kitty flags 1 (disambiguate) | 2 (event types) | 8 (all keys as escape codes).
constexpr const char* KittyQuery = "\x1b[?u\x1b[c";
constexpr const char* KittyPush = "\x1b[>11u";
constexpr const char* KittyPop = "\x1b[<u";

constexpr int KeyProtocolWaitMs = 1000;
constexpr int NoticeWaitMs = 250;
constexpr uint16_t BoxAttr = 0x70;       // black on light grey
constexpr uint16_t NoticeAttr = 0x4F;    // bright white on red

int64_t monotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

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

TerminalPlatform::TerminalPlatform(std::optional<uint32_t> seed) : seed_(seed) {
#ifdef __linux__
    // The frame wait sleeps to within a fraction of a millisecond of the deadline;
    // the default timer slack of 50 us would make those wake-ups late.
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
#endif
    openTerminalOutput(out_);
}

TerminalPlatform::~TerminalPlatform() {
    restoreTerminal();
    closeTerminalOutput(out_);
}

int TerminalPlatform::outFd() const { return out_.fd >= 0 ? out_.fd : STDOUT_FILENO; }

std::string TerminalPlatform::reportText() const {
    std::string text = toUtf8(reportCaption_) + "\n";
    for (const std::u16string& line : reportLines_) text += toUtf8(line) + "\n";
    return text;
}

// ---- The platform calls ----

bool TerminalPlatform::open() {
    setTitle(ConsoleTitle);
    pinToFirstProcessor();
    rawWanted_ = true;
    if (screen_ == nullptr) takeOverScreen();
    askForSize(ScreenCols, ScreenRows);
    curs_set(0);
    waitUntilPictureFits();
    return !leftAtNotice_ && !quitRequested();
}

FrameSample TerminalPlatform::sample(bool waitForEvent) {
    pump();
    const int64_t at = monotonicNs();
    FrameSample sample{};
    sample.input.keys = buttonsDown([&](uint16_t virtualKey) { return isKeyHeld(held_, virtualKey, at); });
    KeyEvent events[MaxFrameEvents];
    const int count = waitForEvent ? readKeyEvents(events, MaxFrameEvents) : takeEvents(events, MaxFrameEvents, false);
    for (int i = 0; i < count; ++i) {
        FrameInput& input = sample.input;
        if (isCommandKey(events[i].virtualKey)) input.events[input.eventCount++] = events[i].virtualKey;
    }
    // Only what the frame has looked at is discarded. Reading input here would
    // drop it unseen: a lone Escape times out 50 ms (three frames) after it
    // was read, often right between the look and the flush.
    queued_ = 0;
    sample.quit = quitRequested();
    return sample;
}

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

void TerminalPlatform::report(const char16_t* text, const char16_t* caption) {
    showReport(text, caption);
}

// ---- Threads and time ----

// The main thread runs on the lowest-numbered processor the process may use.
void TerminalPlatform::pinToFirstProcessor() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &set)) continue;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        sched_setaffinity(0, sizeof set, &set);
        return;
    }
#endif
}

int64_t TerminalPlatform::now() { return monotonicNs(); }

void TerminalPlatform::sleepUntil(int64_t target) {
#ifdef __linux__
    timespec until{static_cast<time_t>(target / 1'000'000'000), static_cast<long>(target % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
#else
    for (int64_t left = target - monotonicNs(); left > 0; left = target - monotonicNs()) {
        timespec span{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        nanosleep(&span, nullptr);
    }
#endif
}

uint32_t TerminalPlatform::tickCount() {
    if (seed_ && !seedUsed_) {
        seedUsed_ = true;
        return *seed_;
    }
    return static_cast<uint32_t>(monotonicNs() / 1'000'000);
}

// ---- The keyboard ----

// Waits until a key event is queued (frame stepping), then takes them.
int TerminalPlatform::readKeyEvents(KeyEvent* events, int max) {
    while (true) {
        pump();
        if (queued_ > 0 || quitRequested()) break;
        int64_t deadline = keyDecoderDeadline(decoder_);
        int timeoutMs = deadline < 0 ? -1 : static_cast<int>((deadline - monotonicNs()) / 1'000'000) + 1;
        if (sizePoll_.needed && (timeoutMs < 0 || timeoutMs > 1000)) timeoutMs = 1000;
        waitForInput(timeoutMs);
        redrawIfNoted();  // stepping frame by frame: a resize or a continue shows at once
    }
    return takeEvents(events, max, true);
}

// The frame's events, oldest first.
int TerminalPlatform::takeEvents(KeyEvent* events, int max, bool remove) {
    const int count = std::min(std::max(max, 0), queued_);
    std::copy(queue_, queue_ + count, events);
    if (remove) {
        std::copy(queue_ + count, queue_ + queued_, queue_);
        queued_ -= count;
    }
    return count;
}

bool TerminalPlatform::queuedPress(uint16_t virtualKey) const {
    for (int i = 0; i < queued_; ++i)
        if (queue_[i].virtualKey == virtualKey && queue_[i].keyDown) return true;
    return false;
}

// Reads everything the terminal has sent and decodes it.
void TerminalPlatform::pump() {
    if (screen_ == nullptr) return;
    DecodedEvent decoded[256];
    uint8_t bytes[256];
    pollfd input{STDIN_FILENO, POLLIN, 0};
    while (!inputGone_ && poll(&input, 1, 0) > 0) {
        ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {  // the terminal is gone: as if it had been closed
            inputGone_ = true;
            break;
        }
        int64_t now = monotonicNs();
        takeDecoded(decoded, decodeKeys(decoder_, bytes, static_cast<size_t>(n), now, decoded, 256), now);
    }
    int64_t now = monotonicNs();
    takeDecoded(decoded, expireKeys(decoder_, now, decoded, 256), now);
}

void TerminalPlatform::takeDecoded(const DecodedEvent* events, int count, int64_t now) {
    for (int i = 0; i < count; ++i) {
        const DecodedEvent& event = events[i];
        switch (event.kind) {
            case DecodedKind::Key:
                noteKeyEvent(held_, event, now);
                if (queued_ < QueueSize) queue_[queued_++] = KeyEvent{event.key, event.action != KeyAction::Release};
                break;
            case DecodedKind::KittyFlags: kittyAnswered_ = true; break;
            case DecodedKind::DeviceAttributes: attributesAnswered_ = true; break;
            case DecodedKind::FocusOut: releaseAllKeys(held_); break;
            case DecodedKind::FocusIn: break;
        }
    }
}

// Blocks until the terminal sends something, a signal comes or the time is up.
void TerminalPlatform::waitForInput(int timeoutMs) {
    pollfd fds[2] = {{signalWakeFd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    poll(fds, inputGone_ ? 1 : 2, timeoutMs);
    drainSignalWake();
}

// A hang-up or termination, or a terminal that stopped sending.
bool TerminalPlatform::quitRequested() { return terminationSignal() != 0 || inputGone_; }

// Asks for the kitty keyboard protocol: a terminal that has it answers the
// flags query before the device attributes; the others answer only the latter.
void TerminalPlatform::detectKeyProtocol() {
    writeTerminal(KittyQuery);
    const int64_t deadline = monotonicNs() + int64_t{KeyProtocolWaitMs} * 1'000'000;
    for (int64_t now = monotonicNs(); !attributesAnswered_ && now < deadline && !quitRequested();
         now = monotonicNs()) {
        waitForInput(static_cast<int>((deadline - now) / 1'000'000) + 1);
        pump();
    }
    queued_ = 0;  // keys typed meanwhile belong to no frame
    held_.exact = kittyAnswered_;
    if (kittyAnswered_) {
        writeTerminal(KittyPush);
        kittyPushed_ = true;
    }
}

// ---- The screen ----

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
                 "Make the window larger (or the font smaller) to start.", "Escape leaves."};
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
        queued_ = 0;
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

void TerminalPlatform::showReport(const char16_t* text, const char16_t* caption) {
    reportCaption_ = caption;
    reportLines_ = layoutReport(text);
    if (screen_ == nullptr) return;
    pump();
    queued_ = 0;  // keys typed before the box was up do not close it
    bool closed = false;
    while (!closed && !quitRequested()) {
        handleSignalsNoted();
        if (!shownValid_) drawPicture(true);
        drawReportBox(reportCaption_);
        doupdate();
        int64_t deadline = keyDecoderDeadline(decoder_);
        waitForInput(deadline < 0 ? -1 : static_cast<int>((deadline - monotonicNs()) / 1'000'000) + 1);
        pump();
        closed = queuedPress(Vk::Return) || queuedPress(VkX::Space) || queuedPress(Vk::Escape);
        queued_ = 0;
    }
    shownValid_ = false;
}

// The box: a caption in the top border, the lines, an OK button; centred.
void TerminalPlatform::drawReportBox(const std::u16string& caption) {
    const std::u16string button = u"[ OK ]";
    size_t inner = caption.size() + 4;
    for (const std::u16string& line : reportLines_) inner = std::max(inner, line.size() + 4);
    const int width = static_cast<int>(inner) + 2;
    const int height = static_cast<int>(reportLines_.size()) + 5;
    const int top = std::max(0, (rows_ - height) / 2);
    const int left = std::max(0, (cols_ - width) / 2);
    auto put = [&](int row, int column, char16_t ch) { putCell(top + row, left + column, Cell{ch, BoxAttr}); };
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
    for (size_t i = 0; i < reportLines_.size(); ++i) text(2 + static_cast<int>(i), 3, reportLines_[i]);
    text(height - 2, (width - static_cast<int>(button.size())) / 2, button);
    wnoutrefresh(stdscr);
}
