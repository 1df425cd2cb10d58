/*
 * Replays a terminal byte stream into a grid of cells so the screen it leaves can be read back.
 * `feed` runs a byte-at-a-time state machine: ground state writes text (decoding UTF-8) and
 * handles C0 controls, and ESC hands the next byte to `escape`, which either acts at once or
 * enters the CSI, OSC or DCS states. CSI bytes collect parameters until a final byte reaches
 * `csi`, which moves the cursor, erases, scrolls or calls `sgr` and `privateMode`. Cursor, pen,
 * scroll region and saved state are shared by both cell buffers; `screen()` picks main or
 * alternate by `alternate_`.
 */
#include "bench/vterm.h"

#include <algorithm>

// `bottom_` starts on the last row and `top_` on row 0, so the scroll region begins as the whole
// screen.
VTerm::VTerm(int cols, int rows)
    : cols_(cols), rows_(rows), main_(static_cast<size_t>(cols * rows)), alt_(static_cast<size_t>(cols * rows)),
      bottom_(rows - 1) {}

// Erased cells take the current background (xterm's back-colour erase).
VtCell VTerm::blankCell() const {
    VtCell cell;
    // Only the background carries over; the character stays a space and foreground, bold and
    // reverse stay at their defaults.
    cell.bg = pen_.bg;
    return cell;
}

void VTerm::feed(const char* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = static_cast<uint8_t>(bytes[i]);
        switch (state_) {
        case State::Ground:
            // A continuation byte counts only while a sequence is open. E2 82 AC builds 2, then
            // 0x82, then 0x20AC.
            if (utf8Left_ > 0 && (byte & 0xC0) == 0x80) {
                utf8_ = (utf8_ << 6) | (byte & 0x3F);
                if (--utf8Left_ == 0) put(utf8_);
                continue;
            }
            // Any other byte abandons an open sequence; its partial character is dropped without a
            // replacement.
            utf8Left_ = 0;
            if (byte == 0x1B) {
                state_ = State::Escape;
                intermediate_ = 0;
            } else if (byte == '\r') {
                col_ = 0;
                wrapPending_ = false;
            } else if (byte == '\n' || byte == 0x0B || byte == 0x0C) {
                lineFeed();
            } else if (byte == '\b') {
                if (col_ > 0) --col_;
                wrapPending_ = false;
            } else if (byte == '\t') {
                // Tab stops fall every 8 columns, clamped to the last: column 5 goes to 8, and
                // column 77 of 80 goes to 79.
                col_ = std::min(cols_ - 1, (col_ / 8 + 1) * 8);
                wrapPending_ = false;
            } else if (byte < 0x20 || byte == 0x7F) {
                // BEL, SO, SI and the rest: nothing on screen
            } else if (byte < 0x80) {
                put(byte);
            } else if ((byte & 0xE0) == 0xC0) {
                utf8_ = byte & 0x1F;
                utf8Left_ = 1;
            } else if ((byte & 0xF0) == 0xE0) {
                utf8_ = byte & 0x0F;
                utf8Left_ = 2;
            } else if ((byte & 0xF8) == 0xF0) {
                utf8_ = byte & 0x07;
                utf8Left_ = 3;
            } else {
                // Stray continuation bytes and lead bytes 0xF8 and above print U+FFFD.
                put(U'\uFFFD');
            }
            break;
        case State::Escape: escape(byte); break;
        // The byte after ESC ( ) * + # is swallowed; character sets are not tracked.
        case State::EscapeIntermediate: state_ = State::Ground; break;  // charset designations
        case State::Csi:
            // A parameter is pushed on its first digit and then accumulates.
            if (byte >= '0' && byte <= '9') {
                if (!paramStarted_) params_.push_back(0);
                paramStarted_ = true;
                params_.back() = params_.back() * 10 + (byte - '0');
            } else if (byte == ';' || byte == ':') {
                // An empty parameter is stored as -1 so `param` returns its fallback. "ESC[;5H"
                // gives {-1, 5} and moves to row 0, column 4.
                if (!paramStarted_) params_.push_back(-1);
                paramStarted_ = false;
            } else if (byte == '?' || byte == '>' || byte == '<' || byte == '=') {
                prefix_ = static_cast<char>(byte);
            } else if (byte >= 0x20 && byte <= 0x2F) {
                intermediate_ = static_cast<char>(byte);
            } else if (byte >= 0x40 && byte <= 0x7E) {
                csi(byte);
                state_ = State::Ground;
            }
            break;
        // OSC ends at BEL or ESC \; ESC followed by anything else consumes that byte and stays in
        // the string.
        case State::Osc:
            if (byte == 0x07) state_ = State::Ground;
            else if (byte == 0x1B) state_ = State::OscEscape;
            break;
        case State::OscEscape: state_ = byte == '\\' ? State::Ground : State::Osc; break;
        // DCS ends only at ESC \.
        case State::Dcs:
            if (byte == 0x1B) state_ = State::DcsEscape;
            break;
        case State::DcsEscape: state_ = byte == '\\' ? State::Ground : State::Dcs; break;
        }
    }
}

void VTerm::put(char32_t ch) {
    // Writing the last column sets `wrapPending_` instead of moving, so the wrap happens before
    // the next character. With autowrap off, the next character overwrites the last column
    // instead.
    if (wrapPending_ && autoWrap_) {
        col_ = 0;
        lineFeed();
    }
    wrapPending_ = false;
    std::vector<VtCell>& cells = screen();
    VtCell* line = &cells[static_cast<size_t>(row_ * cols_)];
    // Insert mode shifts the rest of the row right by one, and the row's last cell is lost.
    if (insertMode_) std::copy_backward(line + col_, line + cols_ - 1, line + cols_);
    line[col_] = pen_;
    line[col_].ch = ch;
    lastChar_ = ch;
    if (col_ == cols_ - 1) wrapPending_ = true;
    else ++col_;
}

void VTerm::lineFeed() {
    // Scrolling happens only on the region's bottom row. Below the region the cursor moves down to
    // the screen's last row and stays there.
    if (row_ == bottom_) scrollUp(top_, bottom_, 1);
    else if (row_ < rows_ - 1) ++row_;
}

void VTerm::reverseIndex() {
    if (row_ == top_) scrollDown(top_, bottom_, 1);
    else if (row_ > 0) --row_;
}

void VTerm::scrollUp(int top, int bottom, int n) {
    std::vector<VtCell>& cells = screen();
    // `n` is clamped to the region height, so a larger count blanks the whole region.
    n = std::min(n, bottom - top + 1);
    // Rows are copied top-down so each source row is read before it is overwritten. With region
    // 0..49 and n=1, row r takes row r+1, and row 49 is blanked.
    for (int r = top; r <= bottom; ++r)
        for (int c = 0; c < cols_; ++c)
            cells[static_cast<size_t>(r * cols_ + c)] =
                r + n <= bottom ? cells[static_cast<size_t>((r + n) * cols_ + c)] : blankCell();
}

void VTerm::scrollDown(int top, int bottom, int n) {
    std::vector<VtCell>& cells = screen();
    n = std::min(n, bottom - top + 1);
    // Rows are copied bottom-up, for the same reason in the other direction.
    for (int r = bottom; r >= top; --r)
        for (int c = 0; c < cols_; ++c)
            cells[static_cast<size_t>(r * cols_ + c)] =
                r - n >= top ? cells[static_cast<size_t>((r - n) * cols_ + c)] : blankCell();
}

void VTerm::eraseCells(int row, int from, int to) {
    std::vector<VtCell>& cells = screen();
    // The column range is clamped to the row; from > to erases nothing.
    for (int c = std::max(0, from); c <= std::min(cols_ - 1, to); ++c)
        cells[static_cast<size_t>(row * cols_ + c)] = blankCell();
}

void VTerm::escape(uint8_t byte) {
    // Defaulting to ground means single-byte escapes return straight to text.
    state_ = State::Ground;
    switch (byte) {
    case '[':
        state_ = State::Csi;
        params_.clear();
        paramStarted_ = false;
        prefix_ = 0;
        intermediate_ = 0;
        break;
    case ']': state_ = State::Osc; break;
    case 'P': state_ = State::Dcs; break;
    case '(': case ')': case '*': case '+': case '#': state_ = State::EscapeIntermediate; break;
    case '7': saved_ = {row_, col_, pen_}; break;
    case '8':
        row_ = saved_.row;
        col_ = saved_.col;
        pen_ = saved_.pen;
        wrapPending_ = false;
        break;
    case 'D': lineFeed(); break;
    case 'E': col_ = 0; lineFeed(); break;
    case 'M': reverseIndex(); break;
    case 'c':
        *this = VTerm(cols_, rows_);
        break;
    case '=': case '>': case '\\': break;  // keypad modes, string terminator
    default: ++unknown_; break;
    }
}

int VTerm::param(size_t i, int fallback) const {
    // An explicit 0 is returned as 0; callers that treat 0 as 1 apply `std::max(1, ...)`
    // themselves.
    if (i >= params_.size() || params_[i] < 0) return fallback;
    return params_[i];
}

void VTerm::moveTo(int row, int col) {
    // Every absolute or relative move clamps to the screen and cancels a pending wrap.
    row_ = std::clamp(row, 0, rows_ - 1);
    col_ = std::clamp(col, 0, cols_ - 1);
    wrapPending_ = false;
}

void VTerm::csi(uint8_t final) {
    if (prefix_ == '?') {
        if (final == 'h' || final == 'l') privateMode(final == 'h');
        // Among private sequences, only set and reset modes change state.
        return;  // ?u (kitty query), ?...$p and the like change nothing on screen
    }
    if (prefix_ != 0 || intermediate_ != 0) return;  // >11u, <u, >c, ' q: no screen effect
    // A count of 0 or none means 1, so "ESC[0A" moves up one row.
    const int n = std::max(1, param(0, 1));
    std::vector<VtCell>& cells = screen();
    switch (final) {
    // Up stops at the top margin when the cursor is at or below it. With top_ 5, row 7 and n 10,
    // the cursor lands on row 5.
    case 'A': moveTo(std::max(row_ - n, row_ >= top_ ? top_ : 0), col_); break;
    case 'B': moveTo(std::min(row_ + n, row_ <= bottom_ ? bottom_ : rows_ - 1), col_); break;
    case 'C': moveTo(row_, col_ + n); break;
    case 'D': moveTo(row_, col_ - n); break;
    case 'E': moveTo(row_ + n, 0); break;
    case 'F': moveTo(row_ - n, 0); break;
    case 'G': case '`': moveTo(row_, n - 1); break;
    case 'd': moveTo(n - 1, col_); break;
    // Positions are 1-based; a missing or 0 parameter means 1.
    case 'H': case 'f': moveTo(std::max(1, param(0, 1)) - 1, std::max(1, param(1, 1)) - 1); break;
    // Mode 0 erases from the cursor to the end, mode 1 from the start through the cursor, and any
    // other mode the whole screen. The cursor never moves.
    case 'J': {
        const int mode = param(0, 0);
        if (mode == 0) {
            eraseCells(row_, col_, cols_ - 1);
            for (int r = row_ + 1; r < rows_; ++r) eraseCells(r, 0, cols_ - 1);
        } else if (mode == 1) {
            for (int r = 0; r < row_; ++r) eraseCells(r, 0, cols_ - 1);
            eraseCells(row_, 0, col_);
        } else {
            for (int r = 0; r < rows_; ++r) eraseCells(r, 0, cols_ - 1);
        }
        break;
    }
    case 'K': {
        const int mode = param(0, 0);
        if (mode == 0) eraseCells(row_, col_, cols_ - 1);
        else if (mode == 1) eraseCells(row_, 0, col_);
        else eraseCells(row_, 0, cols_ - 1);
        break;
    }
    // Erases n cells from the cursor without moving it, stopping at the row's end.
    case 'X': eraseCells(row_, col_, col_ + n - 1); break;
    case '@': {
        VtCell* line = &cells[static_cast<size_t>(row_ * cols_)];
        // The count is clamped to the columns left: at column 78 of 80, "ESC[5@" inserts 2.
        const int count = std::min(n, cols_ - col_);
        std::copy_backward(line + col_, line + cols_ - count, line + cols_);
        std::fill(line + col_, line + col_ + count, blankCell());
        break;
    }
    case 'P': {
        VtCell* line = &cells[static_cast<size_t>(row_ * cols_)];
        const int count = std::min(n, cols_ - col_);
        // The cells after the deleted ones slide left, and blanks fill the end of the row.
        std::copy(line + col_ + count, line + cols_, line + col_);
        std::fill(line + cols_ - count, line + cols_, blankCell());
        break;
    }
    // Insert and delete line act only inside the region, from the cursor row to the region's
    // bottom.
    case 'L': if (row_ >= top_ && row_ <= bottom_) scrollDown(row_, bottom_, n); break;
    case 'M': if (row_ >= top_ && row_ <= bottom_) scrollUp(row_, bottom_, n); break;
    case 'S': scrollUp(top_, bottom_, n); break;
    case 'T': scrollDown(top_, bottom_, n); break;
    // Repeats go through `put`, so they wrap and honour insert mode like typed text.
    case 'b': for (int i = 0; i < n; ++i) put(lastChar_); break;
    case 'm': sgr(); break;
    case 'r':
        // "ESC[5;10r" gives rows 4 to 9. A region of fewer than two rows resets to the whole
        // screen, and the cursor always goes home.
        top_ = std::max(1, param(0, 1)) - 1;
        bottom_ = std::min(rows_, param(1, rows_)) - 1;
        if (top_ >= bottom_) top_ = 0, bottom_ = rows_ - 1;
        moveTo(0, 0);
        break;
    case 'h': case 'l':
        // Only mode 4, insert versus replace, is tracked.
        if (param(0, 0) == 4) insertMode_ = final == 'h';
        break;
    case 's': saved_ = {row_, col_, pen_}; break;
    // Unlike ESC 8, this restores the position but not the pen.
    case 'u': moveTo(saved_.row, saved_.col); break;
    case 'c': case 'n': case 't': case 'g': case 'Z': break;  // reports, window ops, tabs
    default: ++unknown_; break;
    }
}

void VTerm::sgr() {
    // An empty list means reset, and an empty parameter (-1) also counts as 0. "ESC[1;97;44m" sets
    // bold, foreground 15 and background 4.
    if (params_.empty()) params_.push_back(0);
    for (size_t i = 0; i < params_.size(); ++i) {
        const int p = params_[i] < 0 ? 0 : params_[i];
        if (p == 0) pen_ = VtCell{};
        else if (p == 1) pen_.bold = true;
        else if (p == 22) pen_.bold = false;
        else if (p == 7) pen_.reverse = true;
        else if (p == 27) pen_.reverse = false;
        else if (p >= 30 && p <= 37) pen_.fg = static_cast<int16_t>(p - 30);
        else if (p >= 40 && p <= 47) pen_.bg = static_cast<int16_t>(p - 40);
        else if (p >= 90 && p <= 97) pen_.fg = static_cast<int16_t>(p - 90 + 8);
        else if (p >= 100 && p <= 107) pen_.bg = static_cast<int16_t>(p - 100 + 8);
        else if (p == 39) pen_.fg = -1;
        else if (p == 49) pen_.bg = -1;
        else if ((p == 38 || p == 48) && i + 2 < params_.size() && params_[i + 1] == 5) {
            (p == 38 ? pen_.fg : pen_.bg) = static_cast<int16_t>(params_[i + 2]);
            // Only the 5;n form is taken. Other 38/48 forms leave their following numbers to be
            // read as codes of their own.
            i += 2;
        }
        // underline, blink, italics and the rest: not used by the game
    }
}

void VTerm::privateMode(bool set) {
    for (size_t i = 0; i < params_.size(); ++i) {
        switch (params_[i]) {
        case 7: autoWrap_ = set; break;
        case 1049:
            // Entering 1049 saves the cursor and pen and clears the alternate buffer; leaving
            // restores them. A repeat of the current state does nothing.
            if (set == alternate_) break;
            if (set) {
                saved_ = {row_, col_, pen_};
                alternate_ = true;
                std::fill(alt_.begin(), alt_.end(), VtCell{});
            } else {
                alternate_ = false;
                row_ = saved_.row;
                col_ = saved_.col;
                pen_ = saved_.pen;
            }
            wrapPending_ = false;
            break;
        // 47 and 1047 only switch buffers, with no clearing or saving.
        case 47: case 1047: alternate_ = set; break;
        default: break;  // cursor visibility, keypad, focus reports
        }
    }
}
