// The headless backend of the platform layer: no terminal, no pacing, no
// keyboard. Its input is a replay, frame by frame; its clock moves on by one
// frame at every reading, so frame waits end at once; it keeps the report.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/frame_loop.h"
#include "host/platform.h"
#include "host/replay.h"
#include "host/report.h"

class HeadlessPlatform final : public Platform {
public:
    // `seed` is what tickCount() answers, and so becomes startTick.
    HeadlessPlatform(const Replay& replay, uint32_t seed) : cursor_(replay), replay_(&replay), seed_(seed) {}

    // The input of the frame that sample() will return next.
    FrameInput peekInput() const;
    uint32_t framesPresented() const { return presented_; }
    bool hasReport() const { return report_.shown; }
    const char16_t* reportText() const { return report_.text; }
    size_t reportLength() const { return report_.length; }

    // Starts the replay and the clock from the beginning.
    bool open() override;
    void close() override { open_ = false; }
    // The replay's next frame; nothing (no keys held) once it is over or closed.
    FrameSample sample(bool waitForEvent) override;
    void present(const CellBuffer&) override { ++presented_; }
    int64_t now() override;
    void sleepUntil(int64_t ns) override;
    uint32_t tickCount() override { return seed_; }
    AfterReport report(const char16_t* text, const char16_t* caption) override;

private:
    ReplayCursor cursor_;
    const Replay* replay_;
    uint32_t seed_;
    bool open_ = false;
    FrameStepClock clock_;
    uint32_t presented_ = 0;
    KeptReport report_{};
};
