// A small virtual terminal: enough of the VT100/xterm sequences that ncurses
// emits for TERM=xterm-256color (cursor moves, SGR colours, erase, insert and
// delete, scrolling regions, UTF-8 text, the alternate screen) to replay a
// byte stream and read back the screen it leaves. Used by the terminal byte
// benchmark to show that the diffed output and a full redraw leave one picture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One cell as the user sees it. Colours: -1 the terminal's default, else 0-255.
struct VtCell {
    char32_t ch = U' ';
    int16_t fg = -1;
    int16_t bg = -1;
    bool bold = false;
    bool reverse = false;
};

class VTerm {
public:
    VTerm(int cols, int rows);
    void feed(const char* bytes, size_t length);
    const VtCell& at(int row, int col) const { return screen()[static_cast<size_t>(row * cols_ + col)]; }
    int cols() const { return cols_; }
    int rows() const { return rows_; }
    bool alternate() const { return alternate_; }
    // Sequences it did not know, for the report (the count, not the bytes).
    int unknownSequences() const { return unknown_; }

private:
    enum class State { Ground, Escape, EscapeIntermediate, Csi, Osc, OscEscape, Dcs, DcsEscape };

    std::vector<VtCell>& screen() { return alternate_ ? alt_ : main_; }
    const std::vector<VtCell>& screen() const { return alternate_ ? alt_ : main_; }
    VtCell blankCell() const;
    void put(char32_t ch);
    void lineFeed();
    void reverseIndex();
    void scrollUp(int top, int bottom, int n);
    void scrollDown(int top, int bottom, int n);
    void eraseCells(int row, int from, int to);
    void escape(uint8_t byte);
    void csi(uint8_t final);
    void sgr();
    void privateMode(bool set);
    int param(size_t i, int fallback) const;
    void moveTo(int row, int col);

    int cols_;
    int rows_;
    std::vector<VtCell> main_;
    std::vector<VtCell> alt_;
    bool alternate_ = false;
    int row_ = 0;
    int col_ = 0;
    bool wrapPending_ = false;
    bool autoWrap_ = true;
    bool insertMode_ = false;
    int top_ = 0;
    int bottom_ = 0;
    VtCell pen_{};
    char32_t lastChar_ = U' ';
    struct Saved {
        int row = 0, col = 0;
        VtCell pen{};
    } saved_;

    State state_ = State::Ground;
    std::vector<int> params_;
    bool paramStarted_ = false;
    char prefix_ = 0;  // '?', '>', '<', '=' after CSI
    char intermediate_ = 0;
    char32_t utf8_ = 0;
    int utf8Left_ = 0;
    int unknown_ = 0;
};
