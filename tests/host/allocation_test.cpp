// The frame loop allocates nothing after start-up: every global operator new
// of this test binary is counted, and a whole game must add none past frame 1.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "core/step/game.h"
#include "host/headless/runner.h"
#include "host/replay.h"
#include "support/shared_game.h"

namespace {

Game& theGame = kovatest::sharedGame();
std::atomic<uint64_t> allocations{0};
}

namespace {
void* counted(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
}  // namespace

// Every plain form is replaced, so each allocation and its release meet here.
void* operator new(std::size_t size) {
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

TEST(Allocation, NoneAfterStartUpThroughAWholeGame) {
    // Pieces moved, turned, dropped and locked until the stack tops out.
    std::string text = "kova-replay 1\nseed 99\n100 -\n";
    const char* moves[] = {"left", "right", "a", "s", "down", "up", "d", "left+down", "right+up"};
    for (int i = 0; i < 400; ++i) text += "1 " + std::string(moves[i % 9]) + "\n2 -\n";
    Replay replay;
    std::string error;
    ASSERT_TRUE(parseReplay(text, "alloc", replay, error)) << error;

    HeadlessSettings settings;
    uint64_t afterFirstFrame = 0, atEnd = 0;
    settings.afterFrame = [&](const Game&) {
        atEnd = allocations.load();
        if (theGame.loopCounter == 1) afterFirstFrame = atEnd;
    };
    HeadlessResult result = runReplay(replay, settings, theGame);
    EXPECT_GT(result.frames, 300u);
    EXPECT_EQ(atEnd, afterFirstFrame) << "allocations during the frame loop";
}

}  // namespace
