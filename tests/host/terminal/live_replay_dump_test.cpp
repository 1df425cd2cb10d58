// A game played live in the terminal backend and the headless replay of its
// recording end in the same state, byte for byte as --dump prints it. The
// live game runs in a child process on a pseudo-terminal, through the same
// loop, recorder and terminal platform as kova; it writes its final dump to a
// pipe once the terminal is given back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "host/headless/runner.h"
#include "host/headless/state_json.h"
#include "host/session.h"
#include "host/terminal/pty_game.h"
#include "host/terminal/terminal_platform.h"

namespace {

using namespace std::chrono_literals;

// The child: one live game recorded to `file`, then its dump on `out`.
[[noreturn]] void playLive(const std::string& file, int out) {
    auto session = std::make_unique<Session>();
    std::string error;
    if (!openRecording(session->recorder, file, false, error)) _exit(3);
    session->recording = true;
    session->offerPlayAgain = false;
    {
        TerminalPlatform terminal(5, session->bindings);
        terminal.offerPlayAgain(false);
        if (runSession(*session, terminal, error) != 0) _exit(4);
        terminal.restoreTerminal();
    }
    if (sessionFailed(*session)) _exit(5);
    const Game& game = *session->game;
    const std::string dump =
        dumpText(game, HeadlessResult{session->end, game.loopCounter, false, {}, session->loop.stepMode,
                                      session->stepped});
    (void)!write(out, dump.data(), dump.size());
    _exit(0);
}

std::string readAll(int fd) {
    std::string text;
    char block[65536];
    for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) text.append(block, static_cast<size_t>(n));
    return text;
}

TEST(LiveGame, EndsInTheSameDumpAsTheReplayOfItsRecording) {
    char folder[] = "/tmp/kova-live-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/live.kova";
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 50;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        playLive(file, pipeFds[1]);
    }
    close(pipeFds[1]);

    // Answer the key-protocol query as a kitty-protocol terminal, then play:
    // Left held, a turn, Down held, and Escape.
    std::string output;
    auto readFor = [&](std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            pollfd fd{master, POLLIN, 0};
            if (poll(&fd, 1, 10) <= 0) continue;
            char block[4096];
            const ssize_t n = read(master, block, sizeof block);
            if (n <= 0) return;
            output.append(block, static_cast<size_t>(n));
        }
    };
    auto send = [&](const char* bytes) { ASSERT_GT(write(master, bytes, std::strlen(bytes)), 0); };
    for (int i = 0; i < 100 && output.find(pty_game::KittyQuery) == std::string::npos; ++i) readFor(50ms);
    ASSERT_NE(output.find(pty_game::KittyQuery), std::string::npos) << "no key-protocol query";
    send(pty_game::KittyAnswer);
    readFor(2000ms);  // the intro
    send("\x1b[D");
    readFor(300ms);
    send("\x1b[1;1:3D");
    send("\x1b[97u");
    readFor(100ms);
    send("\x1b[97;1:3u");
    send("\x1b[B");
    readFor(400ms);
    send("\x1b[1;1:3B");
    readFor(300ms);
    send("\x1b[27u");
    readFor(500ms);
    const std::string live = readAll(pipeFds[0]);
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(master);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    Replay replay;
    std::string error;
    ASSERT_TRUE(loadReplay(file, replay, error)) << error;
    EXPECT_GT(replay.totalFrames, 150u);
    bool heldLeft = false, heldDown = false;
    for (const ReplayRun& run : replay.runs) {
        heldLeft = heldLeft || (run.input.keys & BtnLeft);
        heldDown = heldDown || (run.input.keys & BtnDown);
    }
    EXPECT_TRUE(heldLeft && heldDown) << "the keys played are not in the recording";
    std::FILE* out = std::tmpfile();
    HeadlessSettings settings;
    settings.seed = replay.seed;
    settings.dump = true;
    settings.out = out;
    auto game = std::make_unique<Game>();
    const HeadlessResult result = runReplay(replay, settings, *game);
    EXPECT_EQ(result.end, RunEnd::Quit) << "the recording ends with its Escape";
    std::string replayed(static_cast<size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    replayed.resize(std::fread(replayed.data(), 1, replayed.size(), out));
    std::fclose(out);
    EXPECT_EQ(live, replayed);
    std::filesystem::remove_all(folder);
}

}  // namespace
