// The presenter's byte stream, replayed through the byte benchmark's virtual
// terminal: for every frame of the demo game, the screen it leaves shows what
// the display rules say (the compact picture cell for cell, or the full one),
// the side panel where there is room (at 80 columns in the compact picture's
// second well's room), and an unchanged frame writes nothing.
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <memory>
#include <string>

#include "bench/naive_presenter.h"
#include "bench/pty_capture.h"
#include "bench/vterm.h"
#include "core/step/game.h"
#include "host/bindings.h"
#include "host/replay.h"
#include "host/terminal/display_layout.h"
#include "host/terminal/side_panel.h"
#include "host/report.h"
#include "host/terminal/terminal_platform.h"

namespace {

// A terminal size, with the display mode and panel setting the platform is expected to choose for
// it.
struct SizeCase {
    int cols, rows;
    DisplayMode mode;
    bool panel;
};

// The first cell of the picture's area that differs from the rule, as "row,col", or "".
std::string pictureDifference(const VTerm& term, const DisplayLayout& layout, const Cell* picture) {
    // Compact layouts are compared against compactPicture's reduction of the screen. The reduced
    // cells are read with the same ScreenCols row stride as the full picture.
    static Cell compact[CompactCells];
    const Cell* cells = picture;
    if (layout.mode == DisplayMode::Compact) {
        compactPicture(picture, compact);
        cells = compact;
    }
    // The second well's room given to the panel is empty up to the panel's text.
    const Cell room{u' ', 0x00};
    // The walk covers layout.height rows and ScreenCols columns, starting at the layout's origin.
    // Each terminal cell is compared with the look the expected cell would have at sixteen
    // colours.
    for (int row = 0; row < layout.height; ++row)
        for (int col = 0; col < ScreenCols; ++col) {
            // When the panel sits inside the compact picture, columns from CompactPanelRoom on
            // must be blank. At panelX the row stops, because the panel's text is checked
            // separately after the game.
            const bool given = layout.panelInPicture && col >= CompactPanelRoom;
            if (given && layout.originX + col >= layout.panelX) break;
            if (!looksSame(term.at(layout.originY + row, layout.originX + col),
                           expectedLook(given ? room : cells[row * ScreenCols + col], ColourDepth::Sixteen)))
                return std::to_string(row) + "," + std::to_string(col);
        }
    return "";
}

std::string rowText(const VTerm& term, int row, int col, int width) {
    std::u32string text;
    for (int i = 0; i < width; ++i) text += term.at(row, col + i).ch;
    std::string ascii;
    // Characters above ASCII become '?' and trailing blanks are trimmed, so rows compare equal to
    // panel lines that lack the padding.
    for (char32_t ch : text) ascii += ch < 0x80 ? static_cast<char>(ch) : '?';
    while (!ascii.empty() && ascii.back() == ' ') ascii.pop_back();
    return ascii;
}

// Both the character and the attribute of all ScreenCells cells must match.
bool samePicture(const Cell* a, const Cell* b) {
    for (int i = 0; i < ScreenCells; ++i)
        if (a[i].ch != b[i].ch || a[i].attr != b[i].attr) return false;
    return true;
}

class PresenterStream : public ::testing::TestWithParam<SizeCase> {};

// The demo replay drives a Game frame by frame. Each frame is presented through a TerminalPlatform
// whose output the pty capture collects, and the bytes taken after each present are fed to the
// virtual terminal that is checked.
TEST_P(PresenterStream, EveryFrameOfTheDemoShowsTheRule) {
    const SizeCase size = GetParam();
    Replay replay;
    std::string error;
    ASSERT_TRUE(loadReplay(std::string(KOVA_SOURCE_DIR) + "/demo/demo.kova", replay, error)) << error;
    auto game = std::make_unique<Game>();
    KeyBindings bindings;
    PtyCapture pty(size.cols, size.rows, "xterm-256color");
    VTerm term(size.cols, size.rows);
    int badFrames = 0, unchangedWithBytes = 0, unchangedFrames = 0;
    std::string firstBad;
    PanelText panel{};
    DisplayLayout layout{};
    {
        TerminalPlatform platform(replay.seed, bindings);
        platform.setDisplayOptions(DisplayOptions{});
        ASSERT_TRUE(platform.open());
        layout = platform.layout();
        ASSERT_EQ(layout.mode, size.mode);
        ASSERT_EQ(layout.panel, size.panel);
        startGame(*game, platform.tickCount());
        const std::string startup = pty.cut();
        // The setup sequences reach the terminal before the first frame, so frame 0 is judged on a
        // terminal in the platform's starting state.
        term.feed(startup.data(), startup.size());
        ReplayCursor cursor(replay);
        // These statics outlive one parameter instance, but frame 0 is never counted as unchanged
        // and both are overwritten every frame. A later size therefore never compares against an
        // earlier size's data.
        static Cell previous[ScreenCells];
        static PanelText previousPanel{};
        for (uint64_t frame = 0; frame < replay.totalFrames; ++frame) {
            GameSummary summary{};
            summarizePlayer(game->players[0], summary);
            platform.present(game->cellBuffer, summary);
            const std::string bytes = pty.cut();
            term.feed(bytes.data(), bytes.size());
            const std::string difference = pictureDifference(term, layout, game->cellBuffer);
            // The post-increment compares the old count, so only the first bad frame is described.
            if (!difference.empty() && badFrames++ == 0)
                firstBad = "frame " + std::to_string(frame) + " cell " + difference;
            panel = PanelText{};
            formatPanel(summary, PanelFacts{platform.inputSourceName(), nullptr}, panel);
            const bool samePanel =
                !layout.panel || std::memcmp(panel.lines, previousPanel.lines, sizeof panel.lines) == 0;
            // A frame is unchanged when both its picture and its panel equal the previous frame's.
            // Such a frame must have produced no bytes.
            if (frame > 0 && samePanel && samePicture(previous, game->cellBuffer)) {
                ++unchangedFrames;
                unchangedWithBytes += !bytes.empty();
            }
            std::copy(game->cellBuffer, game->cellBuffer + ScreenCells, previous);
            previousPanel = panel;
            const FrameInput input = cursor.next();
            // Only player one is driven; the second player's buttons stay zero.
            const ButtonBits raw[2] = {input.keys, 0};
            stepGame(*game, raw);
        }
        platform.restoreTerminal();
    }
    pty.cut();
    EXPECT_EQ(badFrames, 0) << "first: " << firstBad;
    // At least one unchanged frame is required, or the no-bytes check would prove nothing.
    EXPECT_GT(unchangedFrames, 0);
    EXPECT_EQ(unchangedWithBytes, 0) << "an unchanged frame wrote bytes";
    // Every escape sequence the presenter emitted must be one the virtual terminal understands.
    EXPECT_EQ(term.unknownSequences(), 0);
    if (layout.panel) {
        // The panel as the last frame presented it, line for line.
        for (int i = 0; i < panel.count; ++i)
            EXPECT_EQ(rowText(term, layout.originY + i, layout.panelX, layout.panelWidth),
                      std::string(panel.lines[i]).substr(0, static_cast<size_t>(layout.panelWidth)));
        EXPECT_EQ(rowText(term, layout.originY, layout.panelX, 5), "Level");
    }
}

// 80x24 and 110x30 both get the compact picture with a panel, and 120x50 gets the full one. The
// name generator turns each case into a test name such as "80x24".
INSTANTIATE_TEST_SUITE_P(Sizes, PresenterStream,
                         ::testing::Values(SizeCase{80, 24, DisplayMode::Compact, true},
                                           SizeCase{110, 30, DisplayMode::Compact, true},
                                           SizeCase{120, 50, DisplayMode::Full, true}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             return std::to_string(info.param.cols) + "x" + std::to_string(info.param.rows);
                         });

}  // namespace
