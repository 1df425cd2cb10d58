// The terminal platform's report box: the game-over report over the frozen
// picture until Enter, Space or Escape (or R, when another game is offered),
// kept for the shell afterwards; and the replay viewer's keys and status.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <algorithm>
#include <cstdio>

#include "host/keys.h"
#include "host/terminal/terminal_clock.h"
#include "host/terminal/terminal_platform.h"

namespace {

constexpr uint16_t BoxAttr = 0x70;  // black on light grey

}  // namespace

std::string TerminalPlatform::reportText() const {
    std::string text = toUtf8(reportCaption_) + "\n";
    for (const std::u16string& line : reportLines_) text += toUtf8(line) + "\n";
    return text;
}

AfterReport TerminalPlatform::report(const char16_t* text, const char16_t* caption) {
    return showReport(text, caption);
}

AfterReport TerminalPlatform::showReport(const char16_t* text, const char16_t* caption) {
    reportCaption_ = caption;
    reportLines_ = layoutReport(text);
    if (screen_ == nullptr) return AfterReport::Leave;
    pump();
    dropKeys();  // keys typed before the box was up do not close it
    bool closed = false;
    bool again = false;
    while (!closed && !quitRequested()) {
        handleSignalsNoted();
        if (!shownValid_) drawPicture(true);
        drawReportBox(reportCaption_);
        doupdate();
        int64_t deadline = keyDecoderDeadline(decoder_);
        waitForInput(deadline < 0 ? -1 : static_cast<int>((deadline - monotonicNs()) / 1'000'000) + 1);
        pump();
        again = playAgainOffered_ && queuedPress('R');
        closed = again || queuedPress(Vk::Return) || queuedPress(VkX::Space) || queuedPress(Vk::Escape);
        dropKeys();
    }
    shownValid_ = false;
    return again && !quitRequested() ? AfterReport::PlayAgain : AfterReport::Leave;
}

// The viewer's keys, kept from the keys the terminal sent before the frame lets them go.
void TerminalPlatform::keepViewerKeys() {
    if (!viewerKeysWanted_) return;
    for (int i = 0; i < keys_.count; ++i) {
        const KeyEvent& event = keys_.events[i];
        if (event.keyDown && isViewerKey(event.virtualKey) && viewerKeyCount_ < ViewerKeyQueueSize)
            viewerKeys_[viewerKeyCount_++] = event.virtualKey;
    }
}

int TerminalPlatform::takeViewerKeys(uint16_t* keys, int max) {
    viewerKeysWanted_ = true;
    pump();
    keepViewerKeys();
    dropKeys();
    const int count = std::min(std::max(max, 0), viewerKeyCount_);
    std::copy(viewerKeys_, viewerKeys_ + count, keys);
    viewerKeyCount_ = 0;
    return count;
}

// The box: a caption in the top border, the lines, an OK button; centred.
void TerminalPlatform::drawReportBox(const std::u16string& caption) {
    const std::u16string button = playAgainOffered_ ? u"[ OK ]  R: play again" : u"[ OK ]";
    size_t inner = std::max(caption.size(), button.size()) + 4;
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
