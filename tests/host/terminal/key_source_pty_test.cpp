// The key sources on a pseudo-terminal: this test plays a terminal with
// win32-input-mode as Windows Terminal does, one with the kitty protocol and
// one with neither, and reads the recordings the game makes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/state/player.h"
#include "host/keys.h"
#include "host/replay.h"
#include "host/terminal/pty_game.h"
#include "support/silent_x_server.h"

namespace {

using namespace std::chrono_literals;
using namespace pty_game;

constexpr const char* Win32On = "\x1b[?9001h";
constexpr const char* Win32Off = "\x1b[?9001l";
// The mode query's answer "reset": the terminal can set it.
constexpr const char* Win32Answer = "\x1b[?9001;2$y\x1b[?62;22c";

// win32-input-mode records: CSI Vk;Sc;Uc;Kd;Cs;Rc _
std::string record(int vk, int scan, int character, bool down, int state = 0) {
    return "\x1b[" + std::to_string(vk) + ";" + std::to_string(scan) + ";" + std::to_string(character) + ";" +
           (down ? "1" : "0") + ";" + std::to_string(state) + ";1_";
}
const std::string LeftDown = record(Vk::Left, 75, 0, true, 0x100), LeftUp = record(Vk::Left, 75, 0, false, 0x100);
const std::string RightDown = record(Vk::Right, 77, 0, true, 0x100), RightUp = record(Vk::Right, 77, 0, false, 0x100);
const std::string EscapeDown = record(Vk::Escape, 1, 27, true), EscapeUp = record(Vk::Escape, 1, 27, false);
const std::string F3Down = record(Vk::F3, 61, 0, true), F3Up = record(Vk::F3, 61, 0, false);
const std::string F4Down = record(Vk::F4, 62, 0, true), F4Up = record(Vk::F4, 62, 0, false);

// Each frame of a recording as text: "-" or the held buttons, then "!f3" for
// each command key event.
std::vector<std::string> framesOf(const std::string& file) {
    Replay replay;
    std::string error;
    EXPECT_TRUE(loadReplay(file, replay, error)) << error;
    std::vector<std::string> frames;
    for (const ReplayRun& run : replay.runs)
        for (uint32_t i = 0; i < run.count; ++i) {
            std::string text;
            for (const GameKey& key : GameKeys)
                if (key.bit != 0 && (run.input.keys & key.bit)) text += (text.empty() ? "" : "+") + std::string(key.name);
            if (text.empty()) text = "-";
            for (int e = 0; i == 0 && e < run.input.eventCount; ++e)
                for (const GameKey& key : GameKeys)
                    if (key.bit == 0 && key.virtualKey == run.input.events[e]) text += "!" + std::string(key.name);
            frames.push_back(text);
        }
    return frames;
}

std::string joined(const std::vector<std::string>& frames) {
    std::string text;
    for (const std::string& frame : frames) text += (text.empty() ? "" : " ") + frame;
    return text;
}

// Frames that hold `button`, and whether they are one stretch.
long heldFrames(const std::vector<std::string>& frames, const std::string& button, bool& oneStretch) {
    long first = -1, last = -1, count = 0;
    oneStretch = true;
    for (size_t f = 0; f < frames.size(); ++f) {
        if (("+" + frames[f] + "+").find("+" + button + "+") == std::string::npos &&
            frames[f].rfind(button + "!", 0) != 0)
            continue;
        if (first < 0) first = static_cast<long>(f);
        else if (last != static_cast<long>(f) - 1) oneStretch = false;
        last = static_cast<long>(f);
        ++count;
    }
    return count;
}

class KeySourcePtyTest : public PtyTest {
protected:
    // kova recording to `file` with `arguments` more; the terminal answers
    // the queries with `answer` (the device attributes at least).
    std::unique_ptr<PtyGame> play(const std::string& file, const std::string& answer,
                                  std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), {"--record", file, "--seed", "1"});
        auto game = std::make_unique<PtyGame>(arguments);
        EXPECT_TRUE(game->started());
        EXPECT_TRUE(game->waitFor(KittyQuery, 5000ms)) << "no key-protocol query";
        game->send(answer);
        return game;
    }
};

// Windows Terminal: it answers the device attributes, ignores the kitty and
// the mode queries, and sends key records once the mode is on. A one-second
// hold of Left is held for 60 frames, exactly from the down record to the up
// record.
TEST_F(KeySourcePtyTest, WindowsTerminalHoldsLeftFromDownToUp) {
    const std::string file = (dir_ / "win32.kova").string();
    auto game = play(file, PlainAnswer);
    ASSERT_TRUE(game->waitFor(Win32On, 3000ms)) << "win32-input-mode not asked for";
    game->pause(2500ms);
    game->send(LeftDown);
    game->pause(1000ms);
    game->send(LeftUp);
    game->pause(500ms);
    const size_t before = game->output().size();
    game->send(EscapeDown + EscapeUp);
    const int status = game->waitExit(5000ms);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string& out = game->output();
    const size_t off = out.find(Win32Off, before), leave = out.rfind(LeaveAlternateScreen);
    ASSERT_NE(off, std::string::npos) << "win32-input-mode left on";
    EXPECT_LT(off, leave) << "turned off after leaving the game's screen";
    EXPECT_EQ(out.find(Win32On, off), std::string::npos) << "turned on again";
    EXPECT_NE(out.find("Keys: win32", before), std::string::npos) << "the source is not named after the game";
    expectRestored(out, before, game->modes(), false);

    bool oneStretch = false;
    const long held = heldFrames(framesOf(file), "left", oneStretch);
    EXPECT_TRUE(oneStretch);
    EXPECT_GE(held, 54);
    EXPECT_LE(held, 66);
}

// Frame stepping: each key event runs one frame whose keys are those down
// before it, so a tap of Left is a frame without it and a frame with it, and
// the next tap does not carry it on, in each source the terminal can give.
TEST_F(KeySourcePtyTest, SteppingStepsATapAsAPressAndARelease) {
    struct Case {
        const char* what;
        const char* answer;
        std::vector<std::string> keys;  // F3, Left tap, Right tap, F4, Escape
        const char* source;
    } cases[] = {
        {"win32-input-mode", Win32Answer, {F3Down, F3Up, LeftDown, LeftUp, RightDown, RightUp, F4Down, F4Up, EscapeDown + EscapeUp}, "win32"},
        {"kitty protocol", KittyAnswer,
         {"\x1b[13~", "\x1b[13;1:3~", "\x1b[D", "\x1b[1;1:3D", "\x1b[C", "\x1b[1;1:3C", "\x1b[14~", "\x1b[14;1:3~",
          "\x1b[27u\x1b[27;1:3u"},
         "kitty"},
        {"the guess: presses only", PlainAnswer, {"\x1bOR", "\x1b[D", "\x1b[C", "\x1bOS", "\x1b"}, "guess"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = (dir_ / (std::string(c.source) + ".kova")).string();
        auto game = play(file, c.answer, {"--input", c.source});
        game->pause(2500ms);
        for (const std::string& key : c.keys) {
            game->send(key);
            game->pause(150ms);
        }
        const int status = game->waitExit(5000ms);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_NE(game->output().find(std::string("Keys: ") + c.source), std::string::npos);
        const std::string frames = joined(framesOf(file));
        EXPECT_NE(frames.find("- left - right -!f4"), std::string::npos) << frames.substr(frames.find("!f3"));
    }
}

// A source asked for by hand that is not there: one line, exit 2, the
// terminal given back and no recording left.
TEST_F(KeySourcePtyTest, AnUnavailableSourceIsRefused) {
    struct Case {
        const char* choice;
        const char* message;
    } cases[] = {
        {"kitty", "kova: --input kitty: the terminal did not answer the kitty keyboard protocol's query"},
        {"x11", "kova: --input x11: no X display"},
        {"console", "kova: --input console: standard input is not a virtual console"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        const std::string file = (dir_ / "refused.kova").string();
        auto game = play(file, PlainAnswer, {"--input", c.choice});
        const int status = game->waitExit(5000ms);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 2);
        EXPECT_NE(game->output().find(c.message), std::string::npos) << game->output();
        expectRestored(game->output(), 0, game->modes(), false);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    // A terminal that says it lacks win32-input-mode.
    const std::string file = (dir_ / "refused.kova").string();
    auto game = play(file, std::string("\x1b[?9001;0$y") + PlainAnswer, {"--input", "win32"});
    const int status = game->waitExit(5000ms);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(game->output().find("--input win32: the terminal says it does not know win32-input-mode"),
              std::string::npos);
}

// An X server that accepts the connection and never answers (stopped, or
// not an X server at all): the game starts at once with the guess, says why
// on the way out, and Escape ends it at once.
TEST_F(KeySourcePtyTest, ASilentXServerNeverHoldsTheGame) {
    const int number = 5000 + static_cast<int>(getpid() % 1000);
    const int server = kovatest::listenSilentXServer(number);
    ASSERT_GE(server, 0);
    static std::string silentDisplay;
    silentDisplay = ":" + std::to_string(number);
    auto game = std::make_unique<PtyGame>(
        std::vector<std::string>{"--record", (dir_ / "silent.kova").string(), "--seed", "1"}, [] {
            setenv("DISPLAY", silentDisplay.c_str(), 1);
            setenv("WINDOWID", "12345", 1);
        });
    ASSERT_TRUE(game->waitFor(KittyQuery, 5000ms)) << "no key-protocol query";
    const size_t answeredAt = game->output().size();
    game->send(PlainAnswer);
    const auto answered = std::chrono::steady_clock::now();
    EXPECT_TRUE(game->waitFor("\xE2\x96\x91", 2000ms, answeredAt)) << "no picture: the game did not start";  // the background shade
    const auto startMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - answered).count();
    std::printf("started %lld ms after the terminal's answer\n", static_cast<long long>(startMs));
    game->pause(500ms);
    const size_t before = game->output().size();
    const auto escape = std::chrono::steady_clock::now();
    game->send("\x1b");
    const int status = game->waitExit(3000ms);
    const auto quitMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - escape).count();
    std::printf("left %lld ms after Escape\n", static_cast<long long>(quitMs));
    close(server);
    ASSERT_TRUE(WIFEXITED(status)) << "Escape did not end the game";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(game->output().find("Keys: guess", before), std::string::npos) << game->output().substr(before);
    EXPECT_NE(game->output().find("no X keyboard: the X server did not answer in time", before), std::string::npos)
        << "the line after the game does not say why";
    expectRestored(game->output(), before, game->modes(), false);
}

}  // namespace
