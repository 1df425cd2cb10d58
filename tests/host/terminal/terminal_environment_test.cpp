// The terminal game in odd surroundings: frame stepping while the terminal
// changes, stops and continues, a size the game asked for, a locale that is
// not UTF-8, no controlling terminal.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "host/terminal/narrow_glyphs.h"
#include "host/terminal/pty_game.h"

namespace {

using namespace std::chrono_literals;
using namespace pty_game;

constexpr const char* ClearScreen = "\x1b[2J";
constexpr const char* Escape = "\x1b[27u";

// Runs kova under a parent that waits for it and exits as it did: `child`
// does what must happen first (a process group of its own, no terminal).
void underParent(void (*child)()) {
    const pid_t pid = fork();
    if (pid == 0) {
        child();
        return;  // on to exec kova
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// A job as a shell starts one: its own process group, in the foreground, with
// a parent in the session (so a stop signal really stops it).
void asJob() {
    underParent([] {
        sigset_t set, old;
        sigemptyset(&set);
        sigaddset(&set, SIGTTOU);
        sigprocmask(SIG_BLOCK, &set, &old);
        setpgid(0, 0);
        tcsetpgrp(STDIN_FILENO, getpgrp());
        sigprocmask(SIG_SETMASK, &old, nullptr);
    });
}

// No controlling terminal: no SIGWINCH ever comes.
void withoutControllingTerminal() {
    underParent([] { setsid(); });
}

std::unique_ptr<PtyGame> startGame(void (*prepare)() = nullptr, int cols = 80, int rows = 50,
                                   const char* locale = "C.UTF-8", std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), {"--seed", "1"});
    auto game = std::make_unique<PtyGame>(arguments, prepare, cols, rows, locale);
    EXPECT_TRUE(game->waitFor(KittyQuery, 5000ms)) << "no key-protocol query";
    game->send(KittyAnswer);
    return game;
}

void leave(PtyGame& game) {
    const size_t before = game.output().size();
    game.send(Escape);
    const int status = game.waitExit(5000ms);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expectRestored(game.output(), before, game.modes());
}

char processState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// The stepped frame stays on the screen through a resize or a stop and
// continue: it is drawn again at once, not at the next key.
TEST(TerminalEnvironment, SteppingRedrawsAtOnce) {
    auto game = startGame();
    ASSERT_TRUE(game->waitFor(KittyPush, 3000ms));
    game->pause(500ms);
    game->send("\x1b[13~\x1b[13;1:3~");  // F3: frame stepping on
    game->pause(500ms);
    struct Change {
        const char* what;
        std::function<void()> make;
    } changes[] = {
        {"resize", [&] { game->resize(100, 60); }},
        {"stop and continue",
         [&] {
             kill(game->pid(), SIGSTOP);
             std::this_thread::sleep_for(200ms);
             kill(game->pid(), SIGCONT);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const size_t before = game->output().size();
        change.make();
        EXPECT_TRUE(game->waitFor(ClearScreen, 1000ms, before)) << "not redrawn";
    }
    game->send("\x1b[14~\x1b[14;1:3~");  // F4: stepping off
    leave(*game);
}

// A stop signal gives the terminal back for the time the game is stopped
// (main screen, cursor, focus reporting off, key flags popped, line mode);
// SIGCONT takes it again and draws the picture anew.
TEST(TerminalEnvironment, StopGivesTheTerminalBackUntilContinued) {
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        SCOPED_TRACE(strsignal(sig));
        auto game = startGame(asJob);
        ASSERT_TRUE(game->waitFor(KittyPush, 3000ms));
        game->pause(700ms);
        const size_t before = game->output().size();
        game->sendToForeground(sig);
        ASSERT_TRUE(game->waitFor(LeaveAlternateScreen, 2000ms, before)) << "not given back";
        game->pause(300ms);
        const pid_t job = game->foregroundGroup();
        EXPECT_EQ(processState(job), 'T') << "not stopped";
        expectRestored(game->output() + TitlePop, before, game->modes());
        EXPECT_EQ(game->output().find(TitlePop, before), std::string::npos) << "the title goes back only at the end";
        const size_t stopped = game->output().size();
        kill(job, SIGCONT);
        ASSERT_TRUE(game->waitFor(KittyPush, 2000ms, stopped)) << "not taken again";
        EXPECT_TRUE(game->waitFor(ClearScreen, 1000ms, stopped));
        EXPECT_NE(game->output().find(EnterAlternateScreen, stopped), std::string::npos);
        game->pause(300ms);
        EXPECT_FALSE(game->modes().c_lflag & ECHO) << "not raw again";
        leave(*game);
    }
}

// A terminal may read the key-protocol queries as something else (st takes
// CSI ? u for "restore cursor"): after the answers the screen is cleared from
// the home position and the first frame drawn in full, so nothing depends on
// where the queries left the cursor.
TEST(TerminalEnvironment, TheFirstFrameStartsFromAClearedHome) {
    auto game = std::make_unique<PtyGame>(std::vector<std::string>{"--seed", "1"});
    ASSERT_TRUE(game->waitFor(KittyQuery, 5000ms));
    const size_t queried = game->output().find(KittyQuery) + std::string(KittyQuery).size();
    game->send(KittyAnswer);
    ASSERT_TRUE(game->waitFor("\xE2\x96\x91", 3000ms, queried)) << "no picture";  // the background shade
    const std::string& out = game->output();
    const size_t picture = out.find("\xE2\x96\x91", queried);
    const size_t clear = out.find("\x1b[H\x1b[2J", queried);
    EXPECT_LT(clear, picture) << "the first frame is drawn without a clear from home after the queries";
    leave(*game);
}

// The window title is set only where the terminal keeps a stack of titles to
// give the old one back from (rxvt-unicode and st have none: the game's title
// would stay after it).
TEST(TerminalEnvironment, TheTitleIsSetOnlyWhereItCanBeGivenBack) {
    const struct {
        const char* term;
        bool titled;
    } cases[] = {{"xterm-256color", true}, {"rxvt-unicode-256color", false}, {"st-256color", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        static std::string term;
        term = c.term;
        auto game = std::make_unique<PtyGame>(std::vector<std::string>{"--seed", "1"},
                                              [] { setenv("TERM", term.c_str(), 1); });
        ASSERT_TRUE(game->waitFor(KittyQuery, 5000ms));
        game->send(KittyAnswer);
        ASSERT_TRUE(game->waitFor(KittyPush, 3000ms));
        game->send(Escape);
        ASSERT_TRUE(WIFEXITED(game->waitExit(5000ms)));
        const std::string& out = game->output();
        EXPECT_EQ(out.find("\x1b]2;") != std::string::npos, c.titled) << "the title set";
        EXPECT_EQ(out.find("\x1b[22;0t") != std::string::npos, c.titled) << "the title pushed";
        EXPECT_EQ(out.find(TitlePop) != std::string::npos, c.titled) << "the title popped";
    }
}

// The terminal's size is the user's: the game fits what there is (compact
// below 50 rows) and asks for no other size.
TEST(TerminalEnvironment, NeverResizesTheTerminalUnasked) {
    auto game = startGame(nullptr, 80, 24);
    ASSERT_TRUE(game->waitFor(KittyPush, 3000ms));
    game->pause(500ms);
    leave(*game);
    const std::string& out = game->output();
    EXPECT_FALSE(std::regex_search(out, std::regex("\x1b\\[8;[0-9]+;[0-9]+t"))) << "a resize request";
    EXPECT_TRUE(out.find("\xE2\x96\x80") != std::string::npos || out.find("\xE2\x96\x84") != std::string::npos)
        << "no compact picture (half blocks)";
}

// With --resize the game asks a small terminal for 80 x 50 and at the end
// asks for the old size again, unless the user has changed the size since.
TEST(TerminalEnvironment, RestoresOnlyTheSizeItChanged) {
    constexpr const char* Request = "\x1b[8;50;80t";
    constexpr const char* Back = "\x1b[8;40;80t";
    for (bool userResizes : {false, true}) {
        SCOPED_TRACE(userResizes ? "the user resized" : "left as the game asked");
        auto game = startGame(nullptr, 80, 40, "C.UTF-8", {"--resize"});
        ASSERT_TRUE(game->waitFor(Request, 3000ms));
        game->resize(80, 50);  // the terminal does as asked
        ASSERT_TRUE(game->waitFor(KittyPush, 3000ms));
        game->pause(500ms);
        if (userResizes) {
            game->resize(100, 60);
            game->pause(300ms);
        }
        const size_t before = game->output().size();
        leave(*game);
        EXPECT_EQ(game->output().find(Back, before) != std::string::npos, !userResizes);
    }
}

// Where the locale is not UTF-8 the picture is ASCII and the terminal's
// line-drawing set; in UTF-8 it is the picture's own characters.
TEST(TerminalEnvironment, LocaleWithoutUtf8DrawsAsciiAndLines) {
    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        const bool narrow = std::string(locale) == "C";
        auto game = startGame(nullptr, 80, 50, locale);
        ASSERT_TRUE(game->waitFor(KittyPush, 3000ms));
        game->pause(1000ms);
        const std::string& out = game->output();
        const bool wide = std::any_of(out.begin(), out.end(), [](char ch) { return ch & 0x80; });
        EXPECT_EQ(wide, !narrow) << "bytes outside ASCII";
        EXPECT_EQ(out.find("\x1b(0") != std::string::npos, narrow) << "line drawing set";
        EXPECT_EQ(out.find("\xE2\x96\x91") != std::string::npos, !narrow) << "the background shade";
        leave(*game);
    }
    struct Case {
        char16_t ch;
        char ascii, acs;
    } cases[] = {{u'A', 'A', 0},   {u'─', 0, 'q'}, {u'║', 0, 'x'},   {u'╔', 0, 'l'}, {u'┘', 0, 'j'},
                 {u'░', '.', 0},   {u'·', '.', 0}, {u'\x1b', ' ', 0}, {u'\x9b', ' ', 0}, {u'漢', '?', 0}};
    for (const Case& c : cases) {
        const NarrowGlyph glyph = narrowGlyph(c.ch);
        EXPECT_EQ(glyph.acs, c.acs) << int(c.ch);
        if (c.acs == 0) {
            EXPECT_EQ(glyph.ascii, c.ascii) << int(c.ch);
        }
    }
}

// Without a controlling terminal no SIGWINCH comes: the size is looked at
// once a second instead.
TEST(TerminalEnvironment, WithoutControllingTerminalTheSizeIsPolled) {
    auto game = startGame(withoutControllingTerminal);
    ASSERT_TRUE(game->waitFor(KittyPush, 3000ms));
    game->pause(500ms);
    const size_t before = game->output().size();
    game->resize(100, 60);
    EXPECT_TRUE(game->waitFor(ClearScreen, 2500ms, before)) << "the new size never seen";
    leave(*game);
}

}  // namespace
